#include "settings/settings_file.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/folders.hpp"
#include "settings/limited_text.hpp"
#include "settings/settings_json.hpp"
#include "settings/settings_merge.hpp"
#include "settings/store.hpp"
#include "util/atomic_file.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"
#include "util/unique_fd.hpp"

namespace settings {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "settings.json";

// Holds an exclusive lock on the configuration folder, so that two processes of the program
// saving at once write and rename their files one after the other.
class FolderLock {
public:
    explicit FolderLock(const fs::path& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_.get() < 0) return;
        while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
    }

private:
    util::UniqueFd fd_;
};

// Set by a load that could not read settings.json: the file holds settings this run never saw.
std::atomic<bool> file_kept{false};

// Serialises this process's saves, and a look at the file with the saves. Never destroyed, as
// the state below: a detached save may still run while the process ends.
std::mutex& save_mutex() {
    static auto* m = new std::mutex;
    return *m;
}

// Which settings.json the file system holds: every save replaces the file by a new one.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t mtime_ns = 0;
    off_t size = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of settings.json as this process last loaded, saved or looked at it (changed under
// save_mutex and stamp_mutex, read under either); nothing before the first of them. Its own lock
// lets the look at an unchanged file go by without waiting for a save of this process, which may
// wait for another window's save to end.
std::optional<FileStamp> g_seen_stamp;

std::mutex& stamp_mutex() {
    static auto* m = new std::mutex;
    return *m;
}

void set_seen_stamp(std::optional<FileStamp> stamp) {
    std::lock_guard seen(stamp_mutex());
    g_seen_stamp = stamp;
}

// Whether `stamp` is that of the file as this process last loaded, saved or looked at it.
bool seen_already(const std::optional<FileStamp>& stamp) {
    std::lock_guard seen(stamp_mutex());
    return stamp == g_seen_stamp;
}

// The record as this process last loaded, saved or merged it, and the file it was that of
// (under save_mutex). The store's fields that differ from it are this process's changes not
// saved yet; the others follow the file, which another window may have saved since, except
// those that hold no one's choice here, where this process takes a choice another window makes.
struct Base {
    fs::path file;
    HeldRecord held;
};
std::optional<Base>& g_base = *new std::optional<Base>;

// The base of `file`; nothing before this process loaded or saved that file.
HeldRecord* base_of(const fs::path& file) {
    return g_base && g_base->file == file ? &g_base->held : nullptr;
}

// Nothing when the file's existence cannot be established.
std::optional<FileStamp> stamp_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return FileStamp{};
        return std::nullopt;
    }
    return FileStamp{true, st.st_dev, st.st_ino, int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
                     st.st_size};
}

// The text to parse, the logo left out of a file over the limit (logged).
util::Result<std::string> read_settings_text(const fs::path& path) {
    LimitedSettingsText text(kMaxSettingsFileBytes);
    QRV_TRY_CTX(util::read_file_pieces(path, kMaxSettingsFileReadBytes,
                                       [&text](std::string_view piece) { return text.add(piece); }),
                path.string());
    if (text.logo_dropped()) {
        util::logger("settings").warn(
            "settings: {} is {} bytes, above the {} read whole: read without its company logo", path.string(),
            text.bytes_read(), kMaxSettingsFileBytes);
    }
    return std::move(text).text();
}

// The text saved for `held`: the whole record, or the record without its logo when the whole is
// over the limit (the reader would leave the logo out); nothing when even that is over it, since
// the reader would refuse the file.
std::optional<std::string> file_text(const HeldRecord& held) {
    std::string text = write_settings_json(held.record, held.not_chosen);
    if (text.size() <= kMaxSettingsFileBytes) return text;
    if (held.record.logo_base64) {
        Settings s = held.record;
        s.logo_base64.reset();
        text = write_settings_json(s, held.not_chosen);
        util::logger("settings").warn("save settings: the settings are over {} bytes: saved without the company logo",
                                      kMaxSettingsFileBytes);
        if (text.size() <= kMaxSettingsFileBytes) return text;
    }
    util::logger("settings").warn("save settings: not saved: {} bytes without the company logo, above {}",
                                  text.size(), kMaxSettingsFileBytes);
    return std::nullopt;
}

// What a save writes over settings.json as it stands (merge_over_file): `mine` whole over no file
// or a file that is not accepted, which the save replaces. Nothing when the file is there and
// could not be read: it holds settings this process never saw, and stays as it is.
std::optional<HeldRecord> record_over_file(const fs::path& path, const Settings& mine) {
    const HeldRecord* base = base_of(path);
    const auto whole = [&] { return HeldRecord{mine, still_not_chosen(mine, base)}; };
    const std::optional<FileStamp> stamp = stamp_of(path);
    if (stamp && !stamp->exists) return whole();
    auto text = read_settings_text(path);
    if (!text) {
        util::logger("settings").warn("save settings: {}; the file is left as it is", text.error());
        return std::nullopt;
    }
    auto file = read_settings_record(*text);
    if (!file) return whole();
    return merge_over_file(mine, base, *file);
}

}  // namespace

std::optional<fs::path> config_dir() {
    auto dir = platform::config_dir();
    if (!dir) return std::nullopt;
    return *dir;
}

util::Result<Settings> read_settings_file(const fs::path& path) {
    const std::string text = QRV_TRY(read_settings_text(path));
    return util::context(read_settings_json(text), path.string());
}

void load_settings() {
    const auto dir = config_dir();
    if (!dir) return;
    const fs::path path = *dir / kFileName;
    // Saves killed mid-write leave their temporary files behind.
    util::remove_stale_temporaries(path);
    std::lock_guard serial(save_mutex());
    // Seen once read, and only once the store holds what the file says (reload_case_storage_mode):
    // a file that could not be read is read again by the next decision.
    set_seen_stamp(std::nullopt);
    const std::optional<FileStamp> stamp = stamp_of(path);
    // Until the file is accepted, the record held is this process's own: a later save writes its
    // changes from here over what another window may save meanwhile.
    g_base = Base{path, {get(), {}}};
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    file_kept = false;
    if (!ec && !exists) {
        set_seen_stamp(stamp);
        return;
    }
    auto text = ec ? util::Result<std::string>(util::fail("{}: {}", path.string(), ec.message())) : read_settings_text(path);
    if (!text) {
        file_kept = true;
        util::logger("settings")
            .warn("settings: {}; the file is left as it is and this run saves no settings", text.error());
        return;
    }
    auto s = read_settings_record(*text);
    if (!s) {
        // A rejected file leaves the settings as they are, and the next save writes over it. The
        // values this run holds are not the user's choices: another window may hold those, and
        // must not take these for choices made here.
        g_base->held.not_chosen = all_field_keys();
        set_seen_stamp(stamp);
        return;
    }
    g_base->held = {s->settings, std::move(s->not_chosen)};
    store().replace(std::move(s->settings));
    set_seen_stamp(stamp);
}

void save_settings() {
    std::lock_guard serial(save_mutex());
    try {
        const auto dir = platform::config_dir();
        if (!dir) {
            util::logger("settings").warn("save settings: {}", dir.error());
            return;
        }
        if (auto r = util::create_private_dir(*dir); !r) {
            util::logger("settings").warn("save settings: {}", r.error());
            return;
        }
        if (file_kept) return;
        const fs::path path = *dir / kFileName;
        // The file is read, merged and written while the folder is locked: no other process's
        // save comes in between.
        FolderLock lock(*dir);
        const Settings mine = get();
        const std::optional<HeldRecord> merged = record_over_file(path, mine);
        if (!merged) return;
        const std::optional<std::string> text = file_text(*merged);
        if (!text) return;
        if (auto r = util::write_file_atomic(path, *text, 0600); !r) {
            util::logger("settings").warn("save settings: {}: {}", dir->string(), r.error());
            return;
        }
        const std::optional<FileStamp> written = stamp_of(path);
        g_base = Base{path, *merged};
        store().update([&](Settings& s) { bring_up_to(s, mine, merged->record); });
        // Seen only now that the store holds what the file says (reload_case_storage_mode).
        set_seen_stamp(written);
    } catch (const std::exception& e) {
        util::logger("settings").warn("save settings: {}", e.what());
    }
}

bool reload_case_storage_mode() {
    const auto dir = config_dir();
    if (!dir) return false;
    const fs::path path = *dir / kFileName;
    // The frame asks at every decision: a file no one saved since costs one stat, and no wait for
    // a save of this process that may be waiting for another window's save to end.
    if (const std::optional<FileStamp> stamp = stamp_of(path); !stamp || !stamp->exists || seen_already(stamp)) {
        return false;
    }
    std::lock_guard serial(save_mutex());
    const std::optional<FileStamp> stamp = stamp_of(path);
    if (!stamp || !stamp->exists || seen_already(stamp)) return false;
    auto text = read_settings_text(path);
    if (!text) {
        // Not seen: a read that failed (no descriptor left, an I/O error) says nothing of the
        // file, and the next decision reads it again. Said once per version of the file: the
        // frame asks at every decision.
        static std::optional<FileStamp> failed_on;  // under the save lock
        if (std::exchange(failed_on, stamp) != stamp) {
            util::logger("settings").warn("settings: storage mode not read again: {}", text.error());
        }
        return false;
    }
    bool changed = false;
    auto saved = util::context(read_settings_json(*text), path.string());
    if (!saved) {
        util::logger("settings").warn("settings: storage mode not read again: {}", saved.error());
    } else if (const std::optional<CaseStorageMode> mode = saved->case_storage_mode) {
        // A mode no one chose is none: a window that could not read the file runs without one.
        HeldRecord* base = base_of(path);
        changed = store().update([&](Settings& s) {
            // A mode this window chose and has not saved yet stays: its save is on the way, and
            // writes it over the file.
            if (base == nullptr || s.case_storage_mode != base->record.case_storage_mode) return false;
            base->record.case_storage_mode = mode;
            std::erase(base->not_chosen, std::string_view("case_storage_mode"));  // another window's choice now
            if (s.case_storage_mode == mode) return false;
            s.case_storage_mode = mode;
            return true;
        });
    }
    // Seen once read whole, and only once the store holds what the file says: a decision on
    // another thread that finds the file seen without waiting reads the store next. A file that is
    // not accepted is seen too: it would not be at the next decision either, until a save replaces
    // it, and reading it again at every decision (each frame asks) would cost a read of up to the
    // whole settings file each time.
    set_seen_stamp(stamp);
    return changed;
}

namespace {

// Background saves still running; the end of the program waits for them.
struct BackgroundSaves {
    std::mutex mutex;
    std::condition_variable ended;
    unsigned running = 0;
};

BackgroundSaves& background_saves() {
    static auto* saves = new BackgroundSaves;  // never destroyed: detached saves end after it
    return *saves;
}

}  // namespace

void save_settings_in_background(const std::function<bool()>& before) {
    BackgroundSaves& b = background_saves();
    {
        std::lock_guard lock(b.mutex);
        ++b.running;
    }
    auto done = [&b] {
        std::lock_guard lock(b.mutex);
        --b.running;
        b.ended.notify_all();
    };
    auto save = [done, before] {
        if (!before || before()) save_settings();
        done();
    };
    std::thread t = util::spawn_named("settings-save", save);
    if (t.joinable()) {
        t.detach();
    } else {
        // No thread: the change must still reach the file.
        save();
    }
}

bool wait_for_background_saves(std::chrono::milliseconds limit) {
    BackgroundSaves& b = background_saves();
    std::unique_lock lock(b.mutex);
    return b.ended.wait_for(lock, limit, [&b] { return b.running == 0; });
}

}  // namespace settings
