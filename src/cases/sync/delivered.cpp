#include "cases/sync/delivered.hpp"

#include <mutex>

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

// The end of the JSON string token starting at `i` (its closing quote), or npos.
size_t string_end(std::string_view text, size_t i) {
    for (size_t j = i + 1; j < text.size(); ++j) {
        if (text[j] == '\\') ++j;
        else if (text[j] == '"') return j;
    }
    return std::string_view::npos;
}

size_t skip_space(std::string_view text, size_t i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    return i;
}

// The "key":"value" pairs still readable in a damaged map (cut short, a stray byte, a value of
// another type): every text member whose key and value are whole JSON strings.
DeliveredMap salvage_pairs(std::string_view text) {
    DeliveredMap map;
    size_t i = text.find('"');
    while (i != std::string_view::npos) {
        const size_t key_end = string_end(text, i);
        if (key_end == std::string_view::npos) break;
        size_t v = skip_space(text, key_end + 1);
        if (v < text.size() && text[v] == ':') {
            v = skip_space(text, v + 1);
            if (v < text.size() && text[v] == '"') {
                const size_t value_end = string_end(text, v);
                if (value_end == std::string_view::npos) break;
                const auto key = nlohmann::json::parse(text.substr(i, key_end - i + 1), nullptr, false);
                const auto value = nlohmann::json::parse(text.substr(v, value_end - v + 1), nullptr, false);
                if (key.is_string() && value.is_string()) map[key.get<std::string>()] = value.get<std::string>();
                i = text.find('"', value_end + 1);
                continue;
            }
        }
        i = text.find('"', key_end + 1);
    }
    return map;
}

// The map for an update. A damaged file is moved aside (kept, never overwritten) and the pairs
// it still holds carry over into the map written next.
DeliveredMap read_for_update(const std::filesystem::path& path) {
    bool damaged = false;
    DeliveredMap map = read_json_map(path, &damaged);
    if (damaged) (void)move_aside(path);
    return map;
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
    return salvage_pairs(*text);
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
    DeliveredMap map = read_for_update(*path);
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
    DeliveredMap map = read_for_update(*path);
    if (map.erase(std::string(case_client_uuid)) == 0) return;
    (void)write_json_map_atomic(*path, map);
}

}  // namespace cases::sync
