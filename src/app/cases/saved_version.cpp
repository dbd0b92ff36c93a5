/*
 * Applies a window's save to the case as stored now, not to the copy the window loaded, so changes
 * stored in between go through the merge. The merge runs in a write transaction under the mirror's
 * lock, and unless storage is local-only the merged version also becomes the payload for the case
 * outbox. If storing fails, the payload is built from the window's copy instead.
 */
#include "app/cases/saved_version.hpp"

#include <mutex>

#include "app/cases/save.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_details_merge.hpp"
#include "cases/sync/case_outbox.hpp"
#include "util/logging.hpp"

namespace app {

namespace m = cases::mirror;

namespace {

// The stored case with the save's change applied; with nothing stored, the window's copy.
cases::CaseDetail applied(std::optional<cases::CaseDetail> stored, const WindowSave& save) {
    // A clip has its own merge, which takes no field changes, so those are applied after it.
    if (save.clip && save.capture_uuid) {
        cases::CaseDetail out = m::apply_media_added(std::move(stored), save.mine, *save.capture_uuid, *save.clip);
        cases::take_fields(out, save.mine, save.fields);
        return out;
    }
    return m::apply_saved_case(std::move(stored), save.mine, save.fields, save.capture_uuid);
}

util::Status queue(const cases::CaseDetail& version, const WindowSave& save) {
    return util::context(cases::sync::enqueue_case_payload(payload_of_saved_version(version, save)), "case outbox");
}

}  // namespace

cases::CasePayload payload_of_saved_version(const cases::CaseDetail& v, const WindowSave& save) {
    std::optional<std::string> make, model, owner;
    // For a known vehicle, make, model and owner stay absent from the payload.
    if (!save.vehicle_known) {
        make = v.vehicle_make;
        model = v.vehicle_model;
        owner = v.owner_name;
    }
    cases::CasePayload p = build_case_payload(
        v.client_uuid, v.plate.value_or(""), std::move(make), std::move(model), std::move(owner), v.vehicle_km,
        v.vehicle_distance_unit.value_or("KM"), v.symptom, v.conclusion, v.scanner_codes,
        cases::ProblemPayload::from_current_case(v.problem_client_uuid, v.problem_label, save.reopen_problem));
    // The builder takes a plain string, so an absent plate went in as ""; this makes it absent
    // again.
    p.plate = v.plate;
    if (save.sent_capture) p.captures.push_back(*save.sent_capture);
    return p;
}

SavedVersion save_over_stored_version(const m::SharedConnection& mirror, const WindowSave& save, bool local_only) {
    SavedVersion out;
    util::Status queued;
    util::Status stored = util::fail("no case store");
    if (mirror) {
        std::lock_guard lock(mirror->mutex);
        m::MirrorConnection& c = mirror->connection;
        stored = m::in_write_transaction(c, [&]() -> util::Status {
            cases::CaseDetail version = QRV_TRY(m::change_case_detail(
                c, save.mine.client_uuid,
                [&](std::optional<cases::CaseDetail> now) { return applied(std::move(now), save); }, m::CaseRows::Refile));
            // Queued before the commit: no other window's save of the case comes between the
            // version read here and the payload built from it. A failed queue keeps the case stored.
            if (!local_only) queued = queue(version, save);
            out.stored = std::move(version);
            return {};
        });
    }
    // Also reached without a mirror, through the initial failure. The transaction can fail after
    // its body has filled the result, hence the reset.
    if (!stored) {
        util::logger("app::cases").warn("case {} not stored: {}", save.mine.client_uuid, stored.error());
        out.stored.reset();
        out.error = "case store: " + stored.error();
        if (!local_only) queued = queue(applied(std::nullopt, save), save);
    }
    // Under local-only storage nothing was queued, whatever the untouched status says.
    out.queued = !local_only && queued.has_value();
    // A store error takes precedence: if both steps fail, only that one is reported.
    if (!queued && !out.error) out.error = queued.error();
    return out;
}

}  // namespace app
