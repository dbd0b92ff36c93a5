#pragma once
// What an export writes of each case's version and the cloud (sync/upload_state.hpp), read from
// where this computer keeps it when the export runs:
//   - waited: a payload of the case queued (case outbox), a save holding it (media_hold.hpp), a
//     record of an upload without an answer ("cases-unanswered"), media of it waiting in the media
//     outbox (those are its waiting media);
//   - the version the cloud held as this computer last knew it (mirror/cloud_marks.hpp);
//   - the versions its uploads without an answer carried.
// A case an import restored and no push has settled yet carries on what its own backup said
// (sync/restored_cases.hpp), with the server id that backup named; one an earlier release restored
// (marked to be queued, with no such row) gets no state and no id: the next restore asks about it
// as that release did. Each case also gets the server id the delivered-cases map holds for it when
// its record lacks one.

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "cases/mirror/cloud_marks.hpp"
#include "cases/mirror/connection.hpp"
#include "cases/model/case_detail.hpp"
#include "cases/sync/restored_cases.hpp"
#include "cases/sync/upload_state.hpp"

namespace cases::backup {

class ExportUploads {
public:
    // On the export's read snapshot. The outbox folders are listed once here, and the
    // delivered-cases map read once for `without_server_id`.
    ExportUploads(mirror::MirrorConnection& c, const std::unordered_set<std::string>& without_server_id);

    // The case's state, with its server id filled in as above; nothing when it is not known.
    [[nodiscard]] std::optional<sync::UploadState> of(CaseDetail& c);

private:
    [[nodiscard]] sync::UploadState now(const std::string& case_client_uuid);

    mirror::CloudMarks marks_;
    sync::RestoredCases restored_;
    std::unordered_set<std::string> marked_to_queue_;
    std::unordered_map<std::string, std::string> delivered_;
    std::unordered_map<std::string, std::vector<std::string>> waiting_media_;  // by case
    std::unordered_set<std::string> unanswered_files_;                       // record_file_id
    std::unordered_map<std::string, std::vector<std::string>> unanswered_marks_;  // by case
};

}  // namespace cases::backup
