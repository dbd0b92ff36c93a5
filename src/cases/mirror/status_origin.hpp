#pragma once
// Where the status in a problem's row came from, for the rows whose status is not the user's: a
// backup package (an import filed the problem anew with the status its case carries, the status
// the problem had when the package was made) or the cloud (taken in place of such a status once
// the cloud answered that it holds the problem). A row without a record holds the user's status,
// set here or taken with a detail of the cloud; so does every row of a mirror that a previous
// release wrote, which has no place for a record.
//
// The records are the table problem_status_origin, keyed by the problem's client uuid and created
// by the first record; a missing table reads as no record. The user's status forgets the record in
// the transaction that writes it, and a detail of the cloud that folds the row into the server's
// forgets it with the row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cases/mirror/connection.hpp"

namespace cases::mirror {

enum class StatusOrigin : uint8_t { User, Backup, Cloud };

// Inside the caller's transaction, the one that wrote the row's status: where it came from.
// User forgets the record.
[[nodiscard]] util::Status record_status_origin_on(MirrorConnection& c, std::string_view problem_client_uuid,
                                                   StatusOrigin origin);

// A problem's origin, as record_status_origin_on takes it.
struct ProblemStatusOrigin {
    std::string problem_client_uuid;
    StatusOrigin origin = StatusOrigin::User;
};

// Inside the caller's transaction: each origin recorded, in order, as record_status_origin_on
// records it, with the table created at most once and each statement prepared once for all.
// Run outside any savepoint, as an import runs it after its last case, a new record costs no
// page copied into a journal.
[[nodiscard]] util::Status record_status_origins_on(MirrorConnection& c,
                                                    const std::vector<ProblemStatusOrigin>& origins);

// Inside the caller's transaction: every record forgotten, when the rows they are about go.
[[nodiscard]] util::Status forget_status_origins_on(MirrorConnection& c);

// The user's status of the problem whose row has this id: its status and resolution notes, the
// record of another origin forgotten, in one transaction.
[[nodiscard]] util::Status set_problem_status_on(MirrorConnection& c, std::string_view problem_external_id,
                                                 std::string_view status, const std::optional<std::string>& notes);

// The cloud's status and notes in the row of the problem in place of the status a backup
// brought, in one write transaction and only while the row holds that status still: a status
// the user set since stands. Whether the row took them.
[[nodiscard]] util::Result<bool> take_cloud_status_on(MirrorConnection& c, std::string_view problem_client_uuid,
                                                      const std::optional<std::string>& status,
                                                      const std::optional<std::string>& notes);

// A problem the server has not named yet whose row holds a status a backup brought, with the
// vehicle the row files it under.
struct RestoredProblem {
    std::string client_uuid;
    std::string vehicle_id;
    std::optional<std::string> plate;
};

// Those of such problems that have a case here waiting for its server id; none without the table.
[[nodiscard]] util::Result<std::vector<RestoredProblem>> restored_problems_on(MirrorConnection& c);

// Origins read one problem at a time on one connection, in the caller's transaction, with one
// statement prepared on first use and kept. User when the problem has no record, no table
// holds records, or the table cannot be read.
class StatusOriginLookup {
public:
    explicit StatusOriginLookup(MirrorConnection& c) : c_(c) {}
    [[nodiscard]] StatusOrigin of(std::string_view problem_client_uuid);

private:
    MirrorConnection& c_;
    std::optional<Statement> st_;
    bool no_table_ = false;
};

}  // namespace cases::mirror
