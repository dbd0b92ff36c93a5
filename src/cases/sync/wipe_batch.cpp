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

// The record; none when there is none; why when it cannot be read (damaged, cut short, written
// by something else). A pair that is not two ids is left out, with a log line: the pairs beside it
// are still put back.
util::Result<std::optional<Recorded>> read_recorded() {
    const auto path = batch_path();
    std::error_code ec;
    if (!path || !fs::exists(*path, ec)) return std::optional<Recorded>();
    const auto text = util::read_file(*path, kMaxBatchBytes);
    if (!text) return util::fail("{}", text.error());
    const auto v = util::json::parse_strict(*text, 4);
    if (!v) return util::fail("{}", v.error());
    if (v->kind != util::json::Kind::Object) return util::fail("not an object");
    Recorded out;
    if (const util::json::Value* wipe = v->find("wipe"); wipe != nullptr && wipe->kind == util::json::Kind::String) {
        out.wipe = wipe->s;
    }
    const util::json::Value* cases = v->find("cases");
    if (cases == nullptr || cases->kind != util::json::Kind::Array) return util::fail("`cases` is not an array");
    size_t skipped = 0;
    for (const util::json::Value& pair : cases->items) {
        const bool two_texts = pair.kind == util::json::Kind::Array && pair.items.size() == 2 &&
                               pair.items[0].kind == util::json::Kind::String &&
                               pair.items[1].kind == util::json::Kind::String;
        if (!two_texts || pair.items[0].s.empty() || pair.items[1].s.empty()) {
            ++skipped;
            continue;
        }
        out.cases.emplace_back(pair.items[0].s, pair.items[1].s);
    }
    if (skipped > 0) {
        util::logger("cases::sync").warn("wipe batch {}: {} entries that are not a client uuid and a server id left out",
                                         path->string(), skipped);
    }
    return std::optional<Recorded>(std::move(out));
}

// Whether the record is the batch of the wipe of `mark`.
bool of_mark(const Recorded& r, const WipeMark& mark) { return r.wipe ? r.wipe == mark.wipe : mark.earlier(); }

void drop_if(const std::function<bool(const Recorded&)>& ours) {
    const auto path = batch_path();
    if (!path) return;
    const auto recorded = read_recorded();
    if (recorded && (!*recorded || !ours(**recorded))) return;
    // A record that cannot be read names no cases anyone could put back: it goes, said in the log.
    if (!recorded) util::logger("cases::sync").warn("wipe batch dropped: {}: {}", path->string(), recorded.error());
    std::error_code ec;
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
    if (!recorded || !*recorded || !of_mark(**recorded, mark)) return {};
    return std::move((*recorded)->cases);
}

void drop_wipe_batch(const std::optional<std::string>& wipe) {
    drop_if([&](const Recorded& r) { return r.wipe == wipe; });
}

void drop_wipe_batch(const WipeMark& mark) {
    drop_if([&](const Recorded& r) { return of_mark(r, mark); });
}

}  // namespace cases::sync
