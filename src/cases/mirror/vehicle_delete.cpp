#include "cases/mirror/vehicle_delete.hpp"

#include "cases/mirror/schema.hpp"
#include "util/result.hpp"

namespace cases::mirror {

util::Status delete_vehicle_rows(MirrorConnection& c, std::string_view id) {
    // Diagnostics first: they are found through the problem rows deleted next.
    for (const char* sql : {"DELETE FROM diagnostics WHERE problem_external_id IN (SELECT external_id FROM problems"
                            " WHERE vehicle_external_id = ?1)",
                            "DELETE FROM problems WHERE vehicle_external_id = ?1",
                            "DELETE FROM vehicles WHERE external_id = ?1"}) {
        QRV_TRY(run_statement(c, sql, id));
    }
    return c.exec(kDeleteOrphanCaseDetails);
}

util::Status delete_vehicle_cascade(MirrorConnection& c, std::string_view id) {
    return in_transaction(c, [&]() -> util::Status { return delete_vehicle_rows(c, id); });
}

}  // namespace cases::mirror
