#include "cases/sync/housekeeping.hpp"

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cases/backup/import.hpp"
#include "cases/config_folder.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "cases/set_aside.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/outbox_owner.hpp"
#include "cases/sync/restore_queue.hpp"
#include "cases/sync/unanswered_batch.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "util/atomic_file.hpp"

namespace cases::sync {
namespace {

namespace fs = std::filesystem;

// Deletes what the folder holds; the folder itself stays.
void empty_folder(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        std::error_code rm;
        fs::remove_all(it->path(), rm);
    }
}

// The target of a temporary name "<target>.<pid>.<n>.tmp"; nothing for other names.
std::optional<std::string> temporary_target(std::string_view name) {
    if (!name.ends_with(".tmp")) return std::nullopt;
    name.remove_suffix(4);
    for (int part = 0; part < 2; ++part) {
        const size_t dot = name.rfind('.');
        if (dot == std::string_view::npos || dot == 0) return std::nullopt;
        name = name.substr(0, dot);
    }
    return std::string(name);
}

// Removes the temporaries of dead writers in one folder (the pid check is the writer's own,
// util::remove_stale_temporaries).
void remove_dead_temporaries(const fs::path& dir) {
    std::set<std::string> targets;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (auto target = temporary_target(it->path().filename().string())) targets.insert(std::move(*target));
    }
    for (const std::string& target : targets) (void)util::remove_stale_temporaries(dir / target);
}

// Restored cases that a backup import was stopped before queueing go to the outboxes. Only when
// an earlier run left its flag: the mirror is opened for them then, and an existing mirror can
// be opened beside the start's own first open. Their marks lie in the mirror of the key that
// made them: with a new key they are gone with it.
void finish_restored_cases(const crypto::CaseDataKey& key, const fs::path& config_dir) {
    const fs::path flag = config_dir / kRestoreQueueFlag;
    (void)util::remove_stale_temporaries(flag);
    std::error_code ec;
    if (!fs::exists(flag, ec)) return;
    if (key.state == crypto::DataKeyState::Created) fs::remove(flag, ec);
    else (void)backup::finish_restored_cases();
}

bool old_enough(const fs::path& path, std::chrono::seconds age) {
    std::error_code ec;
    const auto stamp = fs::last_write_time(path, ec);
    if (ec) return false;
    const auto now = fs::file_time_type::clock::now();
    return stamp <= now && now - stamp >= age;
}

}  // namespace

void sweep_media_outbox(const fs::path& dir, std::chrono::seconds staging_age) {
    remove_dead_temporaries(dir);
    media_outbox::remove_stranded_meta(dir);
    std::vector<fs::path> pairs;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (!it->is_directory(sec) || it->is_symlink(sec)) continue;
        const std::string name = it->path().filename().string();
        if (name.starts_with(".pair-staging-")) {
            if (old_enough(it->path(), staging_age)) fs::remove_all(it->path(), sec);
        } else if (name.starts_with("pair-")) {
            pairs.push_back(it->path());
        }
    }
    // After the walk: the removal of a pair's last stranded item removes its folder.
    for (const fs::path& pair : pairs) {
        remove_dead_temporaries(pair);
        media_outbox::remove_stranded_meta(pair);
    }
}

void startup_housekeeping(const crypto::CaseDataKey& key, const fs::path& config_dir) {
    if (key.state == crypto::DataKeyState::Created) {
        for (const char* name : kKeyBoundFolders) {
            const fs::path dir = config_dir / name;
            std::error_code ec;
            if (!fs::exists(dir, ec)) continue;
            if (key.existing_data_found) (void)move_aside(dir);
            else empty_folder(dir);
        }
    }
    for (const char* name : {kCaseOutboxDir, kVehicleOutboxDir, kProblemOutboxDir, kDeleteOutboxDir, kUnansweredDir}) {
        remove_dead_temporaries(config_dir / name);
    }
    (void)util::remove_stale_temporaries(config_dir / kDeliveredFile);
    // Acknowledgements a killed drain left in the journal go into the map, which other
    // versions of the program read alone.
    fold_delivered_journal(config_dir / kDeliveredFile);
    // With the journal folded: the cases a cut-off pass listed and did not deliver are recorded
    // as sent without an answer, and the records that can no longer be of use go. Only the
    // window that drains the outboxes writes them.
    if (owns_outboxes()) {
        adopt_left_batches(config_dir / kUnansweredDir);
        sweep_unanswered_records(config_dir / kUnansweredDir);
    }
    sweep_media_outbox(config_dir / media_outbox::kDirName);
    // A record write into the cache cut short by the end of its process leaves its temporary,
    // and so does an import killed during its media moves; no index entry names them, and the
    // cache's own sweep below only takes such files by age.
    remove_dead_temporaries(config_dir / media_cache::kDirName);
    (void)media_cache::remove_dead_bulk_temporaries(config_dir / media_cache::kDirName);
    // Before the cache's sweep of stray files: a media file of an interrupted import may lie there
    // with no record yet, and is recorded by the import's moves.
    finish_restored_cases(key, config_dir);
    media_side()->cache_housekeeping();
}

void media_cache_housekeeping() {
    auto dir = config_folder();
    if (!dir) return;
    startup_housekeeping(crypto::data_key(), *dir);
}

}  // namespace cases::sync
