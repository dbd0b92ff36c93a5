#pragma once
// The cached case records a step of the mirror leaves without a diagnostic. A step that deletes
// diagnostics (a vehicle's detail stored, a vehicle deleted, the vehicle list applied) notes each
// one as it deletes it, in the connection's temporary table "_diagnostics_gone"; at its end it
// removes the case records with a server id that one of those diagnostics stood for (by server id,
// or by a non-empty client uuid) and that no diagnostic left stands for. A record that no
// diagnostic ever stood for is not the step's to remove: a case that names no problem has no
// diagnostic row, and neither has one of the cloud or of a backup filed under another vehicle.
// Both run inside the step's transaction: a step rolled back leaves no note behind.

#include <string>
#include <string_view>

#include "cases/mirror/connection.hpp"
#include "util/result.hpp"

namespace cases::mirror {

// The temporary table, made when the connection has none yet.
[[nodiscard]] util::Status note_diagnostics_gone_table(MirrorConnection& c);

// Deletes the diagnostics that the condition `where` (over the table "diagnostics", with the
// numbered parameters `args`) selects, noting each one first.
template <class... Args>
[[nodiscard]] util::Status delete_diagnostics_noted(MirrorConnection& c, std::string_view where, const Args&... args) {
    QRV_TRY(note_diagnostics_gone_table(c));
    const std::string condition(where);
    QRV_TRY(run_statement(c,
                          "INSERT INTO temp._diagnostics_gone (external_id, client_uuid) SELECT external_id,"
                          " client_uuid FROM diagnostics WHERE " + condition,
                          args...));
    return run_statement(c, "DELETE FROM diagnostics WHERE " + condition, args...);
}

// Removes the case records the noted diagnostics left without one, as above, and forgets the notes.
[[nodiscard]] util::Status drop_case_records_left_without_diagnostic(MirrorConnection& c);

}  // namespace cases::mirror
