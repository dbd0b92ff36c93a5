// The media side's small files: a queued media item's meta, a cached item's meta and the
// progress file of a multipart upload. What reads is written, and reads back equal.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cases/media/cache_meta.hpp"
#include "cases/media/multipart_progress.hpp"
#include "cases/media_meta.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto m = cases::MediaMeta::from_json(text)) {
        auto back = cases::MediaMeta::from_json(cases::MediaMeta::to_json(*m));
        if (!back || *back != *m) std::abort();
    }
    if (auto c = cases::media_cache::CacheMeta::from_json(text)) {
        auto back = cases::media_cache::CacheMeta::from_json(c->to_json());
        if (!back || *back != *c) std::abort();
    }
    if (auto p = cases::api::MultipartProgress::from_json(text)) {
        const std::string out = p->to_json();
        auto back = cases::api::MultipartProgress::from_json(out);
        if (!back || back->to_json() != out) std::abort();
    }
    return 0;
}
