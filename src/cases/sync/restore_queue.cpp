#include "cases/sync/restore_queue.hpp"

#include <mutex>
#include <set>

#include "cases/backup/staged_media.hpp"
#include "cases/cloud_env.hpp"
#include "cases/config_folder.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/push_local.hpp"
#include "cases/sync/push_turn.hpp"
#include "cases/sync/restored_cases.hpp"
#include "settings/storage_mode.hpp"
#include "util/atomic_file.hpp"
#include "util/logging.hpp"

namespace cases::sync {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS restore_queue (case_client_uuid TEXT PRIMARY KEY)";

// One queueing at a time in the process: two would queue the same cases and stage the same
// media at once.
std::mutex g_queueing;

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

// The marked cases; nothing when the table cannot be read.
std::set<std::string> marked(mirror::MirrorConnection& c) {
    std::set<std::string> out;
    auto st = mirror::Statement::prepare(c, "SELECT case_client_uuid FROM restore_queue");
    if (!st) return out;
    while (st->step().value_or(false)) {
        if (auto id = st->text(0)) out.insert(std::move(*id));
    }
    return out;
}

// Clears the marks of `ids` that are in `seen`.
void unmark(mirror::MirrorConnection& c, std::span<const std::string> ids, const std::set<std::string>& seen) {
    auto st = mirror::in_transaction(c, [&]() -> util::Status {
        auto del = QRV_TRY(mirror::Statement::prepare(c, "DELETE FROM restore_queue WHERE case_client_uuid = ?1"));
        for (const std::string& id : ids) {
            if (!seen.contains(id)) continue;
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

void mark_cases_for_a_later_push(std::span<const std::string> case_client_uuids) {
    auto db = cloud_env()->open_mirror();
    util::Status st = db ? raise_restore_flag() : util::fail("the mirror did not open");
    if (st) {
        st = mirror::in_write_transaction(*db, [&]() -> util::Status {
            QRV_TRY(prepare_restore_queue(*db));
            for (const std::string& id : case_client_uuids) QRV_TRY(mark_restored_case(*db, id));
            return {};
        });
    }
    if (!st) util::logger("cases::sync").warn("mark cases for a later push: {}", st.error());
}

std::vector<std::string> cases_marked_to_queue() {
    if (!restore_flag_raised()) return {};
    auto db = cloud_env()->open_mirror();
    if (!db) return {};
    const std::set<std::string> ids = marked(*db);
    return {ids.begin(), ids.end()};
}

namespace {

uint32_t queue_marked_cases_locked() {
    auto db = cloud_env()->open_mirror();
    if (!db) return 0;
    // Marks of cases deleted since, or that reached the server another way, are done, and so is
    // what their backups said.
    const auto settled = mirror::run_statement(
        *db, "DELETE FROM restore_queue WHERE case_client_uuid NOT IN "
             "(SELECT case_client_uuid FROM case_details WHERE external_id IS NULL)");
    if (auto st = forget_settled_restored_cases(*db); !st) {
        util::logger("cases::sync").warn("forget what the backups said of settled cases: {}", st.error());
    }
    uint32_t queued = 0;
    // The marks as they stand now, read before the media moves are asked for: an import commits
    // its marks with its moves, and removes the moves only once they are done. With no moves
    // left, the media of every mark seen here are in the cache. Only these marks are cleared,
    // and a case marked since is not queued either: it belongs to an import whose media may still
    // wait in its staging folder, and that import queues its own cases once they are in place.
    const std::set<std::string> seen = settled ? marked(*db) : std::set<std::string>();
    if (!seen.empty() && !backup::moves_pending()) {
        // The mode as the user chose it last, in whichever window.
        if (settings::local_only_storage_now()) {
            // Storage went local-only since: the cases stay here, and go to the cloud with all
            // other local cases when storage goes back to the cloud.
            const std::vector<std::string> ids(seen.begin(), seen.end());
            unmark(*db, ids, seen);
        } else {
            const PushReport report = push_local_cases(
                false, [&](std::span<const std::string> ids) { unmark(*db, ids, seen); },
                [&](mirror::MirrorConnection& listing) {
                    std::set<std::string> later = marked(listing);
                    for (const std::string& id : seen) later.erase(id);
                    return later;
                });
            if (const auto* done = std::get_if<PushDone>(&report)) queued = done->cases_queued + done->taken_from_cloud;
        }
    }
    lower_flag_when_done(*db);
    return queued;
}

}  // namespace

uint32_t queue_marked_cases() {
    std::lock_guard one(g_queueing);
    // The marks are read in the push's turn: a push that runs in another window meanwhile has
    // settled and cleared what it took, and this one finds only what is left.
    const auto turn = take_push_turn(TurnWait::Yes);
    return queue_marked_cases_locked();
}

uint32_t queue_restored_cases_if_unblocked() {
    if (!restore_flag_raised()) return 0;
    // What defers the push: deletions of server copies and of vehicles still waiting.
    if (has_pending_remote_case_delete() || pending_vehicle_delete_count() > 0) return 0;
    // A run of the drains does not wait for a queueing under way elsewhere; what that one leaves
    // marked, a later run takes.
    std::unique_lock one(g_queueing, std::try_to_lock);
    if (!one.owns_lock()) return 0;
    const auto turn = take_push_turn(TurnWait::No);
    if (!turn) return 0;
    return queue_marked_cases_locked();
}

}  // namespace cases::sync
