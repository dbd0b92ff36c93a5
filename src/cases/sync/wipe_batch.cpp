#include "cases/sync/wipe_batch.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

#include "cases/config_folder.hpp"
#include "cases/sync/wipe_mark.hpp"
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

struct Recorded {
    std::optional<std::string> wipe;  // none: recorded by the previous release, or by a nameless wipe
    WipeBatch cases;
};

// The record; none when there is none or it cannot be read.
std::optional<Recorded> read_recorded() {
    const auto path = batch_path();
    std::error_code ec;
    if (!path || !fs::exists(*path, ec)) return std::nullopt;
    const auto text = util::read_file(*path, kMaxBatchBytes);
    if (!text) return std::nullopt;
    const auto v = util::json::parse_strict(*text, 4);
    if (!v || v->kind != util::json::Kind::Object) return std::nullopt;
    Recorded out;
    if (const util::json::Value* wipe = v->find("wipe"); wipe != nullptr && wipe->kind == util::json::Kind::String) {
        out.wipe = wipe->s;
    }
    const util::json::Value* cases = v->find("cases");
    if (cases == nullptr || cases->kind != util::json::Kind::Array) return out;
    for (const util::json::Value& pair : cases->items) {
        if (pair.kind != util::json::Kind::Array || pair.items.size() != 2) continue;
        const util::json::Value& client = pair.items[0];
        const util::json::Value& server = pair.items[1];
        if (client.kind != util::json::Kind::String || server.kind != util::json::Kind::String) continue;
        if (client.s.empty() || server.s.empty()) continue;
        out.cases.emplace_back(client.s, server.s);
    }
    return out;
}

// Whether the record is the batch of the wipe of `mark`.
bool of_mark(const Recorded& r, const WipeMark& mark) { return r.wipe ? r.wipe == mark.wipe : mark.earlier(); }

void drop_if(const std::function<bool(const Recorded&)>& ours) {
    const auto path = batch_path();
    if (!path) return;
    const auto recorded = read_recorded();
    std::error_code ec;
    // A record that cannot be read names no cases anyone could put back.
    if (recorded && !ours(*recorded)) return;
    fs::remove(*path, ec);
    if (ec) util::logger("cases::sync").warn("wipe batch not removed: {}", ec.message());
}

}  // namespace

util::Status record_wipe_batch(const std::optional<std::string>& wipe, const WipeBatch& batch) {
    const auto path = batch_path();
    if (!path) return util::fail("wipe batch: no config dir");
    std::string text = "{";
    if (wipe) {
        text += "\"wipe\":";
        util::json::write_string(text, *wipe);
        text.push_back(',');
    }
    text += "\"cases\":[";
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

WipeBatch recorded_wipe_batch(const WipeMark& mark) {
    auto recorded = read_recorded();
    if (!recorded || !of_mark(*recorded, mark)) return {};
    return std::move(recorded->cases);
}

void drop_wipe_batch(const std::optional<std::string>& wipe) {
    drop_if([&](const Recorded& r) { return r.wipe == wipe; });
}

void drop_wipe_batch(const WipeMark& mark) {
    drop_if([&](const Recorded& r) { return of_mark(r, mark); });
}

}  // namespace cases::sync
