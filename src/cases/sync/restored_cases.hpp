#pragma once
// What a backup said of each case an import restored, kept in the mirror's table restored_cases
// until the push of local cases has settled the case (queued it, or taken the cloud's copy in its
// place): the server id the backup named (the import clears it from the record, as the case is
// not known to the cloud from here until it is asked) and its upload state (upload_state.hpp).
// The import writes the row in the transaction that writes the case; a case an earlier release
// restored has none, and is asked about as that release asked.
//
// With the row the push asks the cloud least: a case whose backup names a server id is asked for
// by that id.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cases/mirror/connection.hpp"
#include "cases/sync/upload_state.hpp"

namespace cases::sync {

struct RestoredCase {
    std::string server_id;               // empty: none named
    std::optional<UploadState> upload;   // none: the backup did not say (read as delivered)

    friend bool operator==(const RestoredCase&, const RestoredCase&) = default;

    // The version restored waited to upload when the backup was made.
    [[nodiscard]] bool waited() const { return upload && upload->waited; }
};

// The statements over the table, each prepared on first use and kept, for one transaction of the
// caller that reads or writes many cases.
class RestoredCases {
public:
    explicit RestoredCases(mirror::MirrorConnection& c) : c_(c) {}

    // The row of the case; nothing without one (or when it does not read).
    [[nodiscard]] util::Result<std::optional<RestoredCase>> of(std::string_view case_client_uuid);
    // The row written, over any left by an earlier import of the case.
    [[nodiscard]] util::Status keep(std::string_view case_client_uuid, const RestoredCase& restored);
    // The rows of these cases go: settled by a push.
    [[nodiscard]] util::Status forget(std::span<const std::string> case_client_uuids);

private:
    mirror::MirrorConnection& c_;
    std::optional<mirror::Statement> select_;
    std::optional<mirror::Statement> update_;
    std::optional<mirror::Statement> insert_;
    std::optional<mirror::Statement> delete_;
};

// The rows of cases that are gone, or known to the cloud from here by now, go.
[[nodiscard]] util::Status forget_settled_restored_cases(mirror::MirrorConnection& c);

}  // namespace cases::sync
