#pragma once
// The upload of one large video clip in parts of 8 MiB through a multipart upload that the API
// opens, presigns part by part and completes. The sealed outbox file is opened here and its
// plaintext staged in a 0600 file of the program's private temporary folder, from which every
// part is streamed; the staging file is removed whichever way the call ends. After the start
// and after each accepted part the state is saved to the item's progress file ("<stem>.part"),
// so the next attempt sends only the missing parts. One thing is retried here: when the server
// says the saved upload can no longer complete (a part request answered 404 "upload_not_found",
// the completion 400 "invalid_part"), the progress file is dropped and the upload starts over,
// once per call (counted in SyncCounts::multipart_restarts); a second such answer is the outcome.

#include <filesystem>
#include <string_view>

#include "cases/api/account.hpp"
#include "cases/api/upload_outcome.hpp"
#include "cases/media_meta.hpp"

namespace cases::api {

// "quorvalen-mp-plain-"; followed by "<pid>-<stem>.mp4". A file left by a process that ended
// abnormally is removed by the start-up tidying of the private temporary folder.
inline constexpr std::string_view kStagingPrefix = "quorvalen-mp-plain-";

[[nodiscard]] MediaUploadOutcome multipart_upload_clip(const CloudAccount& account, std::string_view case_external_id,
                                                       const MediaMeta& meta, const std::filesystem::path& data_path);

// The staging file of a data file for this process: the private temporary folder /
// "quorvalen-mp-plain-<pid>-<stem>.mp4" ("clip" when the stem is empty or not UTF-8).
[[nodiscard]] util::Result<std::filesystem::path> staging_path(const std::filesystem::path& data_path);

}  // namespace cases::api
