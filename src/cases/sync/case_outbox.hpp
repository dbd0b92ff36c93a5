#pragma once
// The case outbox "cases-outbox": one sealed CasePayload per case waiting to be sent, named
// after the case's client uuid (record_file_id). A later save of the same case merges into the
// queued payload (captures replaced by client uuid or appended, never removed; a queued "saved"
// is never turned back into "draft").
//
// How this joins the rest of the sync engine: sync_states.hpp.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cases/sync/case_payload.hpp"
#include "util/result.hpp"

namespace cases::sync {

struct CaseOutboxEntry {
    CasePayload payload;
    std::filesystem::path path;
    std::string text;  // the plaintext as read, for the compare-and-delete after sending
};

// Case payload files may carry many drawings; anything larger is not one of ours.
inline constexpr uint64_t kMaxCasePayloadBytes = 64ull << 20;

// In listing order; files that do not open or parse as a payload are skipped and stay.
[[nodiscard]] util::Result<std::vector<CaseOutboxEntry>> read_case_outbox(const std::filesystem::path& dir);

// The record file of a case in `dir`: record_file_id of the uuid and ".json"; an error for the
// empty uuid (it would name the file ".json").
[[nodiscard]] util::Result<std::filesystem::path> case_record_path(const std::filesystem::path& dir,
                                                                   std::string_view case_client_uuid);

// Whether the outbox holds the case's file (false for the empty id).
[[nodiscard]] bool has_queued_case(std::string_view case_client_uuid);

// The queued payload merged with `payload` (the merge rules above).
[[nodiscard]] CasePayload merge_case_payload(const CasePayload& queued, const CasePayload& payload);

// Creates or merges the case's file: read the queued payload (anything unreadable counts as
// nothing queued), merge, serialise ("serialize: …"), seal ("no data key to seal cases
// metadata"), write and rename. Read, merge and write hold the folder's lock, so two saves of
// one case never lose either's captures. A queued payload of another case (a file named under
// an earlier naming rule) is never merged: it moves to its own case's file first, merged into
// what that file holds, so neither case loses its queued work.
[[nodiscard]] util::Status enqueue_case_payload(const CasePayload& payload);

}  // namespace cases::sync
