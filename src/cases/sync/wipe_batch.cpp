#include "cases/sync/wipe_batch.hpp"

#include <filesystem>
#include <optional>
#include <system_error>

#include "cases/config_folder.hpp"
#include "util/atomic_file.hpp"
#include "util/json.hpp"
#include "util/logging.hpp"

namespace cases::sync {
namespace {

namespace fs = std::filesystem;

// 256 pairs of ids take some 25 KiB; anything far larger is not a record of this program.
constexpr std::uint64_t kMaxBatchBytes = 4 * 1024 * 1024;

std::optional<fs::path> batch_path() {
    auto config = config_folder();
    if (!config) return std::nullopt;
    return *config / kWipeBatchFile;
}

}  // namespace

util::Status record_wipe_batch(const WipeBatch& batch) {
    const auto path = batch_path();
    if (!path) return util::fail("wipe batch: no config dir");
    std::string text = "{\"cases\":[";
    for (size_t i = 0; i < batch.size(); ++i) {
        if (i > 0) text.push_back(',');
        text.push_back('[');
        util::json::write_string(text, batch[i].first);
        text.push_back(',');
        util::json::write_string(text, batch[i].second);
        text.push_back(']');
    }
    text += "]}\n";
    QRV_TRY(util::create_private_dir(path->parent_path()));
    return util::context(util::write_file_atomic(*path, text), "wipe batch");
}

WipeBatch recorded_wipe_batch() {
    WipeBatch out;
    const auto path = batch_path();
    std::error_code ec;
    if (!path || !fs::exists(*path, ec)) return out;
    const auto text = util::read_file(*path, kMaxBatchBytes);
    if (!text) return out;
    const auto v = util::json::parse_strict(*text, 4);
    if (!v) return out;
    const util::json::Value* cases = v->find("cases");
    if (cases == nullptr || cases->kind != util::json::Kind::Array) return out;
    for (const util::json::Value& pair : cases->items) {
        if (pair.kind != util::json::Kind::Array || pair.items.size() != 2) continue;
        const util::json::Value& client = pair.items[0];
        const util::json::Value& server = pair.items[1];
        if (client.kind != util::json::Kind::String || server.kind != util::json::Kind::String) continue;
        if (client.s.empty() || server.s.empty()) continue;
        out.emplace_back(client.s, server.s);
    }
    return out;
}

void drop_wipe_batch() {
    const auto path = batch_path();
    if (!path) return;
    std::error_code ec;
    fs::remove(*path, ec);
    if (ec) util::logger("cases::sync").warn("wipe batch not removed: {}", ec.message());
}

}  // namespace cases::sync
