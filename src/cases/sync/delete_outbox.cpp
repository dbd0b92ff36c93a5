#include "cases/sync/delete_outbox.hpp"

#include "cases/config_folder.hpp"
#include "util/atomic_file.hpp"
#include "util/json.hpp"

namespace cases::sync {
namespace {

// Tombstones are small records; anything larger is not one.
constexpr std::uint64_t kMaxTombstoneBytes = 64 * 1024;

bool is_remote_case_tombstone(const std::filesystem::path& file) {
    auto text = util::read_file(file, kMaxTombstoneBytes);
    if (!text) return false;
    auto v = util::json::parse_strict(*text);
    if (!v) return false;
    const util::json::Value* target = v->find("target");
    return target != nullptr && target->kind == util::json::Kind::String && target->s == "case_remote_only";
}

}  // namespace

bool has_pending_remote_case_delete_in(const std::filesystem::path& outbox) {
    std::error_code ec;
    std::filesystem::directory_iterator it(outbox, ec);
    if (ec) return false;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        const auto& entry = *it;
        if (entry.path().extension() != ".json" || !entry.is_regular_file(ec)) continue;
        if (is_remote_case_tombstone(entry.path())) return true;
    }
    return false;
}

bool has_pending_remote_case_delete() {
    auto dir = config_folder();
    if (!dir) return false;
    return has_pending_remote_case_delete_in(*dir / kDeleteOutboxDir);
}

}  // namespace cases::sync
