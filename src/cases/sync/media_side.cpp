/*
 * Keeps one process-wide set of media calls behind a mutex and hands it out as a shared pointer to
 * a const object. Each set goes through complete() before it is published, so callers can invoke
 * any member without testing it for empty. Installing a new set swaps the pointer only: a worker
 * that fetched the old one keeps using it until it lets go, so one fetched set stays consistent
 * for a whole piece of work.
 */
#include "cases/sync/media_side.hpp"

#include <mutex>

namespace cases::sync {
namespace {

// Never destroyed: detached workers (an outbox count, a drain) may still ask for the media
// side while the process ends and its other static objects go.
struct SideSlot {
    std::mutex mutex;
    std::shared_ptr<const MediaSide> side;
};

SideSlot& slot() {
    static auto* s = new SideSlot;
    return *s;
}

std::shared_ptr<const MediaSide> complete(MediaSide s) {
    if (!s.queued_items) s.queued_items = [] { return std::vector<MediaMeta>(); };
    if (!s.has_media_for) s.has_media_for = [](std::string_view) { return false; };
    if (!s.cases_with_media) {
        // Built from queued_items, so that default has to be filled in first: the lambda copies
        // the function as it is now, and an empty one would throw when called. Three items of two
        // cases give a set of two.
        s.cases_with_media = [queued = s.queued_items] {
            auto out = std::make_shared<std::unordered_set<std::string>>();
            for (MediaMeta& m : queued()) out->insert(std::move(m.case_client_uuid));
            return std::shared_ptr<const std::unordered_set<std::string>>(std::move(out));
        };
    }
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
    if (!s.mark_cases_local_only) {
        s.mark_cases_local_only = [](std::span<const std::pair<std::string, std::string>>) { return 0u; };
    }
    if (!s.unmark_cases_local_only) {
        s.unmark_cases_local_only = [](std::span<const std::pair<std::string, std::string>>) { return 0u; };
    }
    if (!s.local_only_stage) {
        // Two levels: the outer call makes a stage, and that stage then answers 0 for each page of
        // cases.
        s.local_only_stage = [] {
            return MediaSide::LocalOnlyStage([](std::span<const std::string>, const MediaSide::MediaPicks&) { return 0u; });
        };
    }
    if (!s.cache_housekeeping) s.cache_housekeeping = [] {};
    return std::make_shared<const MediaSide>(std::move(s));
}

}  // namespace

std::shared_ptr<const MediaSide> media_side() {
    SideSlot& s = slot();
    std::lock_guard lock(s.mutex);
    // A call before any installation publishes the defaults; a later set_media_side replaces them.
    if (!s.side) s.side = complete({});
    return s.side;
}

void set_media_side(MediaSide side) {
    auto next = complete(std::move(side));
    SideSlot& s = slot();
    std::lock_guard lock(s.mutex);
    s.side = std::move(next);
}

}  // namespace cases::sync
