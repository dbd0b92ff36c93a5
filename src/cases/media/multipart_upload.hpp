#pragma once
// The upload of one large video clip in parts of 8 MiB through a multipart upload that the API
// opens, presigns part by part and completes. The sealed outbox file is opened a chunk at a time
// on a thread of its own, a few chunks ahead of the part bodies that send them (nothing is
// staged, no whole plaintext is held; a file of the older whole-file form is opened in memory),
// and the API calls and part PUTs share one kept connection where their hosts match. After the start
// and after each accepted part the state is saved to the item's progress file ("<stem>.part"; a
// part's save runs beside the next part and is on disk before the call returns), so the next
// attempt sends only the missing parts. One thing is retried here: when the server
// says the saved upload can no longer complete (a part request answered 404 "upload_not_found",
// the completion 400 "invalid_part"), the progress file is dropped and the upload starts over,
// once per call (counted in SyncCounts::multipart_restarts); a second such answer is the outcome.
// A clip that could not be opened or read to the end of a part gives the failure of its file
// instead of an outcome, as a picture does (media_upload.hpp): the part being sent fails at once.

#include <expected>
#include <filesystem>
#include <string_view>

#include "cases/api/account.hpp"
#include "cases/api/media_upload.hpp"
#include "cases/api/upload_outcome.hpp"
#include "cases/media_meta.hpp"

namespace cases::api {

[[nodiscard]] std::expected<MediaUploadOutcome, MediaFileFailure> multipart_upload_clip(
    const CloudAccount& account, std::string_view case_external_id, const MediaMeta& meta,
    const std::filesystem::path& data_path);

}  // namespace cases::api
