#include "cases/sync/wipe_mark.hpp"

#include <atomic>
#include <mutex>
#include <system_error>

#include "cases/cloud_env.hpp"
#include "cases/config_folder.hpp"
#include "cases/sync/outbox_owner.hpp"
#include "settings/store.hpp"
#include "util/atomic_file.hpp"
#include "util/logging.hpp"

namespace cases::sync {

namespace fs = std::filesystem;

std::optional<fs::path> wipe_mark_path() {
    auto config = config_folder();
    if (!config) return std::nullopt;
    return *config / kWipeMarkFile;
}

namespace {

// The mark's writes and removals in this process, one at a time, and how many marks were
// written (read without the lock, which a write holds through its fsync). Never destroyed: a
// detached worker may reach it while the process ends.
struct MarkWrites {
    std::mutex mutex;
    std::atomic<uint64_t> count{0};
};

MarkWrites& mark_writes() {
    static auto* w = new MarkWrites;
    return *w;
}

// The caller holds mark_writes().mutex.
util::Status remove_locked() {
    auto path = wipe_mark_path();
    if (!path) return {};
    std::error_code ec;
    fs::remove(*path, ec);
    if (ec) return util::fail("wipe mark not removed: {}", ec.message());
    return {};
}

}  // namespace

util::Status mark_wipe_started() {
    auto path = wipe_mark_path();
    if (!path) return util::fail("wipe mark: no config dir");
    MarkWrites& w = mark_writes();
    std::lock_guard lock(w.mutex);
    w.count.fetch_add(1);
    QRV_TRY(util::create_private_dir(path->parent_path()));
    return util::context(util::write_file_atomic(*path, "wipe\n"), "wipe mark");
}

util::Status remove_wipe_mark() {
    std::lock_guard lock(mark_writes().mutex);
    return remove_locked();
}

void clear_wipe_mark() {
    if (auto st = remove_wipe_mark(); !st) util::logger("cases::sync").warn("{}", st.error());
}

uint64_t wipe_marks_written() { return mark_writes().count.load(); }

void clear_wipe_mark_unless_written_since(uint64_t marks_written) {
    MarkWrites& w = mark_writes();
    std::lock_guard lock(w.mutex);
    if (w.count.load() != marks_written) return;
    if (auto st = remove_locked(); !st) util::logger("cases::sync").warn("{}", st.error());
}

bool wipe_marked() {
    auto path = wipe_mark_path();
    std::error_code ec;
    return path && fs::exists(*path, ec);
}

bool wipe_to_resume(const std::function<bool()>& local_data_replaced) {
    if (!owns_outboxes()) return false;
    auto path = wipe_mark_path();
    if (!path) return false;
    (void)util::remove_stale_temporaries(*path);
    if (!wipe_marked()) return false;
    auto& log = util::logger("cases::sync");
    const auto mode = settings::read([](const settings::Settings& s) { return s.case_storage_mode; });
    if (mode != settings::CaseStorageMode::LocalOnly) {
        // The mode is saved only after the mark: the earlier run ended before its switch to
        // local-only storage was saved, before the wipe's first step.
        log.info("a wipe of the cloud copies was begun before the storage mode was saved; it is dropped");
        clear_wipe_mark();
        return false;
    }
    if (local_data_replaced && local_data_replaced()) {
        log.warn("a wipe of the cloud copies was cut off, but the cases here can no longer be read; "
                 "the cloud copies are kept");
        clear_wipe_mark();
        return false;
    }
    if (!cloud_env()->open_mirror()) {
        log.warn("a wipe of the cloud copies was cut off; it runs again once the mirror opens");
        return false;
    }
    log.info("a wipe of the cloud copies was cut off; it runs again");
    return true;
}

}  // namespace cases::sync
