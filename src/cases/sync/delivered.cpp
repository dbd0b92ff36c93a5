#include "cases/sync/delivered.hpp"

#include <sys/stat.h>

#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "cases/config_folder.hpp"
#include "cases/set_aside.hpp"
#include "cases/sync/outbox_files.hpp"
#include "util/atomic_file.hpp"
#include "util/json.hpp"

namespace cases::sync {
namespace {

// The map grows by one short pair per delivered case.
constexpr uint64_t kMaxMapBytes = 256ull << 20;

std::mutex g_map_lock;

// Which file a map was read from or written to: a file with the same identity holds the same
// bytes (every writer replaces the file by a rename, which gives it a new inode).
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t mtime_ns = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size,
                     static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// The map as this process last read or wrote it, under g_map_lock. While the file keeps its
// identity the map is not parsed again, so a lookup and a settle batch cost the same however
// many cases were delivered before (the write of an update still copies the whole map out).
struct CachedMap {
    std::filesystem::path path;
    std::optional<FileStamp> stamp;  // none: nothing cached
    DeliveredMap map;
};

// Never destroyed: a drain thread may still settle a batch while the process exits.
CachedMap& cached() {
    static CachedMap* c = new CachedMap;
    return *c;
}

// The map in the file at `path`, from the cache while the file is unchanged. For an update, a
// damaged file counts as the empty map and is moved aside (kept, never overwritten), so that
// the map written next does not replace it.
DeliveredMap& current_map(const std::filesystem::path& path, bool for_update) {
    CachedMap& c = cached();
    const std::optional<FileStamp> stamp = stamp_of(path);
    if (c.stamp && stamp && *c.stamp == *stamp && c.path == path) return c.map;
    bool damaged = false;
    c.map = stamp ? read_json_map(path, &damaged) : DeliveredMap();
    if (damaged && for_update) (void)move_aside(path);
    c.path = path;
    c.stamp = damaged ? std::nullopt : stamp;
    return c.map;
}

// Writes the cached map after an update; a failed write leaves nothing cached, so the next call
// reads the file as it is.
void write_current(const std::filesystem::path& path) {
    CachedMap& c = cached();
    if (write_json_map_atomic(path, c.map)) c.stamp = stamp_of(path);
    else c.stamp.reset();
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
    const DeliveredMap& map = current_map(*path, false);
    auto it = map.find(std::string(case_client_uuid));
    if (it == map.end()) return std::nullopt;
    return it->second;
}

void mark_cases_delivered(const std::vector<std::pair<std::string, std::string>>& pairs) {
    if (pairs.empty()) return;
    auto path = delivered_path();
    if (!path) return;
    std::lock_guard lock(g_map_lock);
    DeliveredMap& map = current_map(*path, true);
    bool changed = false;
    for (const auto& [uuid, external_id] : pairs) {
        auto [it, inserted] = map.try_emplace(uuid, external_id);
        if (!inserted && it->second != external_id) it->second = external_id;
        else if (!inserted) continue;
        changed = true;
    }
    if (changed) write_current(*path);
}

void mark_case_delivered(std::string_view case_client_uuid, std::string_view external_id) {
    mark_cases_delivered({{std::string(case_client_uuid), std::string(external_id)}});
}

void forget_delivered_case(std::string_view case_client_uuid) {
    auto path = delivered_path();
    if (!path) return;
    std::lock_guard lock(g_map_lock);
    if (current_map(*path, true).erase(std::string(case_client_uuid)) == 0) return;
    write_current(*path);
}

}  // namespace cases::sync
