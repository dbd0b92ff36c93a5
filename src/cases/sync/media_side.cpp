#include "cases/sync/media_side.hpp"

#include <mutex>

namespace cases::sync {
namespace {

std::mutex g_mutex;
std::shared_ptr<const MediaSide> g_side;

std::shared_ptr<const MediaSide> complete(MediaSide s) {
    if (!s.queued_items) s.queued_items = [] { return std::vector<MediaMeta>(); };
    if (!s.has_media_for) s.has_media_for = [](std::string_view) { return false; };
    if (!s.is_cached) s.is_cached = [](const MediaMeta&) { return false; };
    if (!s.download) {
        s.download = [](std::string_view, const MediaMeta&) -> util::Result<std::string> {
            return util::fail("media download is not available");
        };
    }
    if (!s.store) {
        s.store = [](std::string_view, const MediaMeta&, std::string) -> util::Status {
            return util::fail("media cache is not available");
        };
    }
    if (!s.mark_case_local_only) s.mark_case_local_only = [](std::string_view, std::string_view) { return 0u; };
    if (!s.stage_local_only_media) s.stage_local_only_media = [](std::span<const std::string>) { return 0u; };
    if (!s.cache_housekeeping) s.cache_housekeeping = [] {};
    return std::make_shared<const MediaSide>(std::move(s));
}

}  // namespace

std::shared_ptr<const MediaSide> media_side() {
    std::lock_guard lock(g_mutex);
    if (!g_side) g_side = complete({});
    return g_side;
}

void set_media_side(MediaSide side) {
    auto s = complete(std::move(side));
    std::lock_guard lock(g_mutex);
    g_side = std::move(s);
}

}  // namespace cases::sync
