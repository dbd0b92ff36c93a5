/*
 * Carries an edit of a problem or a vehicle to the two places that hold it on this computer: the
 * mirror's row, changed under the connection's mutex, and the case payloads still queued in the
 * outbox folder, rewritten under that folder's lock. Rows are found by external id, queued
 * payloads by client uuid or normalised plate, so problem_client_uuid supplies the key that leads
 * from a problem's row to its payloads. Failures go back to the caller, except that this lookup
 * turns them into an empty answer.
 */
#include "app/browser/edits.hpp"

#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "app/cases/open.hpp"
#include "cases/mirror/status_origin.hpp"
#include "cases/plate.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/text_trim.hpp"
#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"

namespace app {

namespace {

namespace mirror = cases::mirror;

// Text of white space alone counts as empty: "  " gives nullopt and " red " gives "red".
std::optional<std::string> non_empty(std::string_view text) {
    const std::string_view t = cases::trim_white_space(text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// The null check comes before the lock because the mutex lives in the shared object; whether the
// connection is open is asked under the lock, which is held until write returns.
template <class Write>
util::Status locked_write(const mirror::SharedConnection& shared, Write&& write) {
    if (!shared) return util::fail("no mirror");
    std::lock_guard lock(shared->mutex);
    if (!shared->connection.is_open()) return util::fail("no mirror");
    return write(shared->connection);
}

template <class... Args>
util::Status locked_statement(const mirror::SharedConnection& shared, std::string_view sql, const Args&... args) {
    return locked_write(shared, [&](mirror::MirrorConnection& c) { return mirror::run_statement(c, sql, args...); });
}

// Rewrites every queued case payload of the problem `problem_uuid` (client uuid) whose problem
// part `change` changes.
util::Status rewrite_queued_problem(std::string_view problem_uuid,
                                    const std::function<bool(cases::ProblemPayload&)>& change) {
    return rewrite_queued_cases([&](cases::CasePayload& p) {
        return p.problem && p.problem->client_uuid == problem_uuid && change(*p.problem);
    });
}

}  // namespace

bool storage_admits(std::string_view id) { return is_local_id(id) || !settings::local_only_storage_now(); }

void start_drain(std::string name, std::function<void()> drain) {
    if (!cloud_allowed()) return;
    // Nothing joins this thread, so drain has to own what it uses. detach throws on a thread that
    // is not joinable, hence the check.
    std::thread t = util::spawn_named(std::move(name), std::move(drain));
    if (t.joinable()) t.detach();
}

std::string failure_notice(std::string_view id, const std::string& error) {
    util::logger("app::cases").warn("{}: {}", id, error);
    return i18n::messages::tr_display(id, {{"error", error}});
}

util::Status set_problem_status(const mirror::SharedConnection& m, std::string_view problem_id, std::string_view status,
                                std::string_view notes) {
    return locked_write(m, [&](mirror::MirrorConnection& c) {
        return mirror::set_problem_status_on(c, problem_id, status, non_empty(notes));
    });
}

util::Status set_problem_label(const mirror::SharedConnection& m, std::string_view problem_id, std::string_view label) {
    return locked_statement(m, "UPDATE problems SET label = ?1 WHERE external_id = ?2", label, problem_id);
}

util::Status update_vehicle_row(const mirror::SharedConnection& m, std::string_view vehicle_id, std::string_view plate,
                                std::string_view make, std::string_view model, std::string_view owner) {
    // The plate is passed as text even when blank, whereas a blank make, model or owner goes in as
    // nullopt.
    const std::string trimmed(cases::trim_white_space(plate));
    return locked_statement(m,
                            "UPDATE vehicles\n                SET plate = ?1, plate_norm = ?2, vehicle_make = ?3, "
                            "vehicle_model = ?4, owner_name = ?5\n              WHERE external_id = ?6",
                            trimmed, cases::normalize_plate(plate), non_empty(make), non_empty(model),
                            non_empty(owner), vehicle_id);
}

std::optional<std::string> problem_client_uuid(const mirror::SharedConnection& shared, std::string_view problem_id) {
    if (!shared) return std::nullopt;
    std::lock_guard lock(shared->mutex);
    if (!shared->connection.is_open()) return std::nullopt;
    // Declared after the lock, the statement is destroyed before the mutex is released.
    auto st = mirror::Statement::prepare(shared->connection, "SELECT client_uuid FROM problems WHERE external_id = ?1");
    if (!st) return std::nullopt;
    st->bind(1, problem_id);
    auto row = st->step();
    // A failed step and a step without a row both end here; below, a NULL uuid gives nullopt too.
    if (!row || !*row) return std::nullopt;
    auto uuid = st->opt_text(0);
    return uuid ? *uuid : std::nullopt;
}

util::Status retarget_queued_cases(std::string_view old_plate_norm, std::string_view new_plate) {
    const std::string plate(cases::trim_white_space(new_plate));
    return rewrite_queued_cases([&](cases::CasePayload& p) {
        // Only the payload's plate is normalised here, so old_plate_norm must come in normalised
        // already.
        if (!p.plate || cases::normalize_plate(*p.plate) != old_plate_norm) return false;
        p.plate = plate;
        return true;
    });
}

util::Status relabel_queued_cases(std::string_view problem_uuid, std::string_view label) {
    return rewrite_queued_problem(problem_uuid, [&](cases::ProblemPayload& p) {
        // A payload without a label does not gain one, and an equal label counts as no change,
        // which spares its file a rewrite.
        if (!p.label || *p.label == label) return false;
        p.label = std::string(label);
        return true;
    });
}

util::Status unreopen_queued_cases(std::string_view problem_uuid) {
    return rewrite_queued_problem(problem_uuid, [](cases::ProblemPayload& p) {
        if (!p.status) return false;
        p.status.reset();
        return true;
    });
}

util::Status rewrite_queued_cases(const std::function<bool(cases::CasePayload&)>& change) {
    namespace sync = cases::sync;
    const auto dir = QRV_TRY(sync::case_outbox_dir());
    std::lock_guard lock(sync::folder_lock(dir));
    auto entries = QRV_TRY(sync::read_case_outbox(dir));
    for (sync::CaseOutboxEntry& e : entries) {
        if (!change(e.payload)) continue;
        auto json = e.payload.to_json();
        if (!json) return util::fail("serialize: {}", json.error());
        // Serialising and sealing come before the write, so a failure in either leaves this
        // entry's file as it was. With three matching entries and a failure at the second, the
        // first is already rewritten and the third untouched.
        const std::string sealed = QRV_TRY(sync::seal_case_metadata(*json));
        QRV_TRY(cases::write_atomic(e.path, sealed));
    }
    return {};
}

}  // namespace app
