#include "cases/sync/restore_queue.hpp"

#include "cases/cloud_env.hpp"
#include "cases/config_folder.hpp"
#include "cases/sync/push_local.hpp"
#include "settings/store.hpp"
#include "util/atomic_file.hpp"
#include "util/logging.hpp"

namespace cases::sync {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS restore_queue (case_client_uuid TEXT PRIMARY KEY)";

std::optional<fs::path> flag_path() {
    auto dir = config_folder();
    if (!dir) return std::nullopt;
    return *dir / kRestoreQueueFlag;
}

// How many marks are left; 0 also when there is no table.
int64_t marks_left(mirror::MirrorConnection& c) {
    auto st = mirror::Statement::prepare(c, "SELECT COUNT(*) FROM restore_queue");
    if (!st || !st->step().value_or(false)) return 0;
    return st->int64(0).value_or(0);
}

// The flag goes once no mark is left. Counted under the mirror's write lock: an import holds
// it from before it raises the flag until its marks are committed, so no mark can be on its way
// while the flag goes. When the lock cannot be had the flag stays, and a later run looks again.
void lower_flag_when_done(mirror::MirrorConnection& c) {
    const auto path = flag_path();
    if (!path || !c.exec("BEGIN IMMEDIATE")) return;
    if (marks_left(c) == 0) {
        std::error_code ec;
        fs::remove(*path, ec);
    }
    (void)c.exec("COMMIT");
}

void unmark(mirror::MirrorConnection& c, std::span<const std::string> ids) {
    auto st = mirror::in_transaction(c, [&]() -> util::Status {
        auto del = QRV_TRY(mirror::Statement::prepare(c, "DELETE FROM restore_queue WHERE case_client_uuid = ?1"));
        for (const std::string& id : ids) {
            del.reset();
            del.bind(1, id);
            QRV_TRY(del.run());
        }
        return {};
    });
    if (!st) util::logger("cases::sync").warn("clear the marks of queued cases: {}", st.error());
}

}  // namespace

util::Status prepare_restore_queue(mirror::MirrorConnection& c) { return c.exec(kCreateTable); }

util::Status mark_restored_case(mirror::MirrorConnection& c, std::string_view case_client_uuid) {
    return mirror::run_statement(c, "INSERT OR IGNORE INTO restore_queue (case_client_uuid) VALUES (?1)",
                                 case_client_uuid);
}

util::Status raise_restore_flag() {
    const auto path = flag_path();
    if (!path) return util::fail("no config dir");
    return util::write_file_atomic(*path, std::string_view());
}

bool restore_flag_raised() {
    const auto path = flag_path();
    std::error_code ec;
    return path && fs::exists(*path, ec);
}

std::vector<std::string> cases_marked_to_queue() {
    std::vector<std::string> out;
    if (!restore_flag_raised()) return out;
    auto db = cloud_env()->open_mirror();
    if (!db) return out;
    auto st = mirror::Statement::prepare(*db, "SELECT case_client_uuid FROM restore_queue");
    if (!st) return out;
    while (st->step().value_or(false)) {
        if (auto id = st->text(0)) out.push_back(std::move(*id));
    }
    return out;
}

uint32_t queue_marked_cases() {
    auto db = cloud_env()->open_mirror();
    if (!db) return 0;
    // Marks of cases deleted since, or that reached the server another way, are done.
    const auto settled = mirror::run_statement(
        *db, "DELETE FROM restore_queue WHERE case_client_uuid NOT IN "
             "(SELECT case_client_uuid FROM case_details WHERE external_id IS NULL)");
    uint32_t queued = 0;
    if (settled && marks_left(*db) > 0) {
        const bool local_only = settings::read(
            [](const settings::Settings& s) { return s.case_storage_mode == settings::CaseStorageMode::LocalOnly; });
        if (local_only) {
            // Storage went local-only since: the cases stay here, and go to the cloud with all
            // other local cases when storage goes back to the cloud.
            (void)db->exec("DELETE FROM restore_queue");
        } else {
            const PushReport report =
                push_local_cases(false, [&](std::span<const std::string> ids) { unmark(*db, ids); });
            if (const auto* done = std::get_if<PushDone>(&report)) queued = done->cases_queued;
        }
    }
    lower_flag_when_done(*db);
    return queued;
}

}  // namespace cases::sync
