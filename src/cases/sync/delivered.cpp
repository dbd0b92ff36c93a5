#include "cases/sync/delivered.hpp"

#include <mutex>

#include <nlohmann/json.hpp>

#include "cases/config_folder.hpp"
#include "cases/sync/outbox_files.hpp"
#include "util/atomic_file.hpp"
#include "util/json.hpp"

namespace cases::sync {
namespace {

// The map grows by one short pair per delivered case.
constexpr uint64_t kMaxMapBytes = 256ull << 20;

std::mutex g_map_lock;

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

DeliveredMap read_json_map(const std::filesystem::path& path) {
    DeliveredMap map;
    auto text = util::read_file(path, kMaxMapBytes);
    if (!text) return map;
    // A key given twice keeps its last value, which is what the DOM parser does.
    const nlohmann::json v = nlohmann::json::parse(*text, nullptr, false);
    if (v.is_discarded() || !v.is_object()) return map;
    for (const auto& [k, value] : v.items()) {
        if (!value.is_string()) return {};
        map[k] = value.get<std::string>();
    }
    return map;
}

std::optional<std::string> delivered_external_id(std::string_view case_client_uuid) {
    auto path = delivered_path();
    if (!path) return std::nullopt;
    std::lock_guard lock(g_map_lock);
    DeliveredMap map = read_json_map(*path);
    auto it = map.find(std::string(case_client_uuid));
    if (it == map.end()) return std::nullopt;
    return it->second;
}

void mark_cases_delivered(const std::vector<std::pair<std::string, std::string>>& pairs) {
    if (pairs.empty()) return;
    auto path = delivered_path();
    if (!path) return;
    std::lock_guard lock(g_map_lock);
    DeliveredMap map = read_json_map(*path);
    bool changed = false;
    for (const auto& [uuid, external_id] : pairs) {
        auto [it, inserted] = map.try_emplace(uuid, external_id);
        if (!inserted && it->second != external_id) it->second = external_id;
        else if (!inserted) continue;
        changed = true;
    }
    if (changed) (void)write_json_map_atomic(*path, map);
}

void mark_case_delivered(std::string_view case_client_uuid, std::string_view external_id) {
    mark_cases_delivered({{std::string(case_client_uuid), std::string(external_id)}});
}

void forget_delivered_case(std::string_view case_client_uuid) {
    auto path = delivered_path();
    if (!path) return;
    std::lock_guard lock(g_map_lock);
    DeliveredMap map = read_json_map(*path);
    if (map.erase(std::string(case_client_uuid)) == 0) return;
    (void)write_json_map_atomic(*path, map);
}

}  // namespace cases::sync
