#include "cases/sync/delivered.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "cases/config_folder.hpp"
#include "cases/set_aside.hpp"
#include "cases/sync/outbox_files.hpp"
#include "util/atomic_file.hpp"
#include "util/fd_write.hpp"
#include "util/json.hpp"
#include "util/unique_fd.hpp"

namespace cases::sync {
namespace {

namespace fs = std::filesystem;

// The map grows by one short pair per delivered case; so does the journal while it lasts.
constexpr uint64_t kMaxMapBytes = 256ull << 20;

std::mutex g_map_lock;

// Which file a map or journal was read from or written to: a file with the same identity holds
// the same bytes (every writer of the map replaces it by a rename, which gives it a new inode;
// the journal only grows until it is removed).
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t mtime_ns = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stamp_from(const struct stat& st) {
    return FileStamp{st.st_dev, st.st_ino, st.st_size,
                     static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::optional<FileStamp> stamp_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return stamp_from(st);
}

fs::path journal_of(const fs::path& map_path) { return map_path.parent_path() / kDeliveredJournal; }

// One journal line: ["uuid","id"].
void append_line(std::string& out, std::string_view uuid, std::string_view external_id) {
    out.push_back('[');
    util::json::write_string(out, uuid);
    out.push_back(',');
    util::json::write_string(out, external_id);
    out += "]\n";
}

// Applies the journal's lines in order. A line without its end (a writer killed mid-line) and
// a line that does not read as a pair of texts are skipped.
void replay_journal(const fs::path& journal, DeliveredMap& map) {
    auto text = util::read_file(journal, kMaxMapBytes);
    if (!text) return;
    std::string_view rest = *text;
    for (size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const nlohmann::json v = nlohmann::json::parse(line, nullptr, false);
        if (v.is_discarded() || !v.is_array() || v.size() != 2 || !v[0].is_string() || !v[1].is_string()) continue;
        map[v[0].get<std::string>()] = v[1].get<std::string>();
    }
}

// The map with the journal applied, as this process last read or wrote them, under g_map_lock.
// While both files keep their identity nothing is parsed again, so a lookup costs the same
// however many cases were delivered before.
struct CachedView {
    fs::path path;
    bool valid = false;
    std::optional<FileStamp> map_stamp;      // none: no map file
    std::optional<FileStamp> journal_stamp;  // none: no journal
    DeliveredMap map;
    uint64_t version = 0;  // one more whenever `map` was read again or changed
};

// Never destroyed: a drain thread may still settle a batch while the process exits.
CachedView& cached() {
    static CachedView* c = new CachedView;
    return *c;
}

// The map at `path` with its journal applied, from the cache while neither file changed. For an
// update, a damaged map counts as the empty map and is moved aside (kept, never overwritten), so
// that the map written next does not replace it.
DeliveredMap& current_view(const fs::path& path, bool for_update) {
    CachedView& c = cached();
    const fs::path journal = journal_of(path);
    const std::optional<FileStamp> map_stamp = stamp_of(path);
    const std::optional<FileStamp> journal_stamp = stamp_of(journal);
    if (c.valid && c.path == path && c.map_stamp == map_stamp && c.journal_stamp == journal_stamp) return c.map;
    bool damaged = false;
    ++c.version;
    c.map = map_stamp ? read_json_map(path, &damaged) : DeliveredMap();
    if (damaged && for_update) (void)move_aside(path);
    if (journal_stamp) replay_journal(journal, c.map);
    c.path = path;
    c.map_stamp = damaged && for_update ? std::nullopt : map_stamp;
    c.journal_stamp = journal_stamp;
    c.valid = !damaged || for_update;
    return c.map;
}

// Writes the cached view as the map, then removes the journal it holds. A failed write leaves
// nothing cached, so the next call reads the files as they are.
void write_view(const fs::path& path) {
    CachedView& c = cached();
    if (!write_json_map_atomic(path, c.map)) {
        c.valid = false;
        return;
    }
    std::error_code ec;
    fs::remove(journal_of(path), ec);
    c.map_stamp = stamp_of(path);
    c.journal_stamp = stamp_of(journal_of(path));
}

// Appends `lines` to the journal and flushes them to disk; a journal this call creates gets its
// folder entry flushed too. A line cut short by an earlier writer is ended first, so that it
// does not swallow the first new one. False when the lines are not safely on disk.
bool append_journal(const fs::path& path, std::string_view lines) {
    CachedView& c = cached();
    const fs::path journal = journal_of(path);
    const bool created = !c.journal_stamp;
    util::UniqueFd fd(::open(journal.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return false;
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd.get(), &last, 1, st.st_size - 1) != 1) return false;
    if (last != '\n' && !util::write_all(fd.get(), "\n")) return false;
    if (!util::write_all(fd.get(), lines) || ::fdatasync(fd.get()) != 0) return false;
    if (created) {
        util::UniqueFd dir(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir || ::fsync(dir.get()) != 0) return false;
    }
    if (::fstat(fd.get(), &st) != 0) return false;
    c.journal_stamp = stamp_from(st);
    return true;
}

// Applies the pairs to the view; records the changes in the journal when `journal` is set (the
// map is written whole when that fails), otherwise in the map itself.
void update(const fs::path& path, const DeliveredPairs& pairs, bool journal) {
    DeliveredMap& view = current_view(path, true);
    std::string lines;
    for (const auto& [uuid, external_id] : pairs) {
        auto [it, inserted] = view.try_emplace(uuid, external_id);
        if (!inserted && it->second == external_id) continue;
        it->second = external_id;
        append_line(lines, uuid, external_id);
    }
    if (lines.empty()) return;
    ++cached().version;
    // An update of the map itself while a journal is there goes into the journal first: the
    // journal's older lines must not undo it should the process die before the journal goes.
    if ((journal || cached().journal_stamp) && append_journal(path, lines) && journal) return;
    write_view(path);
}

}  // namespace

util::Result<std::filesystem::path> delivered_path() {
    auto config = config_folder();
    if (!config) return util::fail("no config dir");
    QRV_TRY(util::create_private_dir(*config));
    return *config / kDeliveredFile;
}

util::Status write_json_map_atomic(const std::filesystem::path& path, const DeliveredMap& map) {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, v] : map) {
        if (!first) out.push_back(',');
        first = false;
        util::json::write_string(out, k);
        out.push_back(':');
        util::json::write_string(out, v);
    }
    out.push_back('}');
    return write_atomic(path, out);
}

DeliveredMap read_json_map(const std::filesystem::path& path, bool* damaged) {
    DeliveredMap map;
    if (damaged != nullptr) *damaged = false;
    auto text = util::read_file(path, kMaxMapBytes);
    if (!text) return map;
    // A key given twice keeps its last value, which is what the DOM parser does.
    const nlohmann::json v = nlohmann::json::parse(*text, nullptr, false);
    bool whole = !v.is_discarded() && v.is_object();
    if (whole) {
        for (const auto& [k, value] : v.items()) {
            if (!value.is_string()) {
                whole = false;
                break;
            }
            map[k] = value.get<std::string>();
        }
    }
    if (whole) return map;
    if (damaged != nullptr) *damaged = true;
    return {};
}

std::optional<std::string> delivered_external_id(std::string_view case_client_uuid) {
    auto path = delivered_path();
    if (!path) return std::nullopt;
    std::lock_guard lock(g_map_lock);
    const DeliveredMap& map = current_view(*path, false);
    auto it = map.find(std::string(case_client_uuid));
    if (it == map.end()) return std::nullopt;
    return it->second;
}

std::unordered_map<std::string, std::string> delivered_external_ids(
    const std::unordered_set<std::string>& case_client_uuids) {
    std::unordered_map<std::string, std::string> out;
    if (case_client_uuids.empty()) return out;
    const auto config = config_folder();
    if (!config) return out;
    std::lock_guard lock(g_map_lock);
    const DeliveredMap& map = current_view(*config / kDeliveredFile, false);
    // Whichever of the two is smaller is walked.
    if (map.size() < case_client_uuids.size()) {
        for (const auto& [uuid, external_id] : map) {
            if (case_client_uuids.contains(uuid)) out.emplace(uuid, external_id);
        }
    } else {
        for (const std::string& uuid : case_client_uuids) {
            if (auto it = map.find(uuid); it != map.end()) out.emplace(uuid, it->second);
        }
    }
    return out;
}

uint64_t delivered_map_version() {
    const auto config = config_folder();
    if (!config) return 0;
    std::lock_guard lock(g_map_lock);
    (void)current_view(*config / kDeliveredFile, false);
    return cached().version;
}

void mark_case_delivered(std::string_view case_client_uuid, std::string_view external_id) {
    mark_cases_delivered({{std::string(case_client_uuid), std::string(external_id)}});
}

void mark_cases_delivered(const DeliveredPairs& pairs) {
    if (pairs.empty()) return;
    auto path = delivered_path();
    if (!path) return;
    std::lock_guard lock(g_map_lock);
    update(*path, pairs, false);
}

void journal_cases_delivered(const DeliveredPairs& pairs) {
    if (pairs.empty()) return;
    auto path = delivered_path();
    if (!path) return;
    std::lock_guard lock(g_map_lock);
    update(*path, pairs, true);
}

void forget_delivered_case(std::string_view case_client_uuid) {
    forget_delivered_cases({std::string(case_client_uuid)});
}

void forget_delivered_cases(const std::vector<std::string>& case_client_uuids) {
    if (case_client_uuids.empty()) return;
    auto path = delivered_path();
    if (!path) return;
    std::lock_guard lock(g_map_lock);
    DeliveredMap& view = current_view(*path, true);
    const bool any = std::ranges::any_of(case_client_uuids, [&](const std::string& u) { return view.contains(u); });
    if (!any) return;
    // The journal folded first: its lines are older than this removal and must not bring the
    // pairs back should the process die before the journal goes.
    if (cached().journal_stamp) write_view(*path);
    for (const std::string& u : case_client_uuids) view.erase(u);
    ++cached().version;
    write_view(*path);
}

void fold_delivered_journal(const std::filesystem::path& map_path) {
    std::lock_guard lock(g_map_lock);
    std::error_code ec;
    if (!fs::exists(journal_of(map_path), ec)) return;
    (void)current_view(map_path, true);
    write_view(map_path);
}

void fold_delivered_journal() {
    if (auto path = delivered_path()) fold_delivered_journal(*path);
}

}  // namespace cases::sync
