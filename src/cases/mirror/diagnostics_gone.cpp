#include "cases/mirror/diagnostics_gone.hpp"

namespace cases::mirror {

util::Status note_diagnostics_gone_table(MirrorConnection& c) {
    return c.exec("CREATE TEMP TABLE IF NOT EXISTS _diagnostics_gone (external_id TEXT, client_uuid TEXT)");
}

util::Status drop_case_records_left_without_diagnostic(MirrorConnection& c) {
    QRV_TRY(note_diagnostics_gone_table(c));
    // The records are found from the notes, each through an index: a step costs what it deleted,
    // not what the mirror holds.
    QRV_TRY(c.exec("DELETE FROM case_details WHERE case_client_uuid IN ("
                   "SELECT d.case_client_uuid FROM temp._diagnostics_gone g JOIN case_details d"
                   " ON d.external_id = g.external_id"
                   " UNION SELECT g.client_uuid FROM temp._diagnostics_gone g WHERE g.client_uuid <> '')"
                   " AND external_id IS NOT NULL"
                   " AND NOT EXISTS (SELECT 1 FROM diagnostics k WHERE k.external_id = case_details.external_id)"
                   " AND NOT EXISTS (SELECT 1 FROM diagnostics k WHERE k.client_uuid = case_details.case_client_uuid"
                   " AND k.client_uuid <> '')"));
    return c.exec("DELETE FROM temp._diagnostics_gone");
}

}  // namespace cases::mirror
