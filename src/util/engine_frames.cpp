/*
 * Turns an embedded GIF into a shared, read-only store. The installed source is process-wide state
 * behind a mutex; the first call of each accessor copies it, loads or decodes the frames and keeps
 * the outcome for good, null included, so a source installed later has no effect on that store.
 */
#include "util/engine_frames.hpp"

#include <mutex>

#include "util/logging.hpp"

namespace util::gif_reader {

namespace {

EngineGifSource& installed_source() {
    static EngineGifSource source;
    return source;
}

std::mutex& source_mutex() {
    static std::mutex m;
    return m;
}

SharedStore build(std::string_view asset) {
    EngineGifSource source;
    {
        // The lock covers just the copy, so decoding does not hold up an install or the build of
        // the other store.
        std::lock_guard lock(source_mutex());
        source = installed_source();
    }
    auto store = decode_engine_gif(asset, source);
    if (!store) return nullptr;
    return std::make_shared<const FrameStore>(std::move(*store));
}

}  // namespace

void install_engine_gif_source(EngineGifSource source) {
    std::lock_guard lock(source_mutex());
    installed_source() = std::move(source);
}

std::optional<FrameStore> decode_engine_gif(std::string_view asset, const EngineGifSource& source) {
    if (!source.asset) return std::nullopt;
    const auto bytes = source.asset(asset);
    if (!bytes) {
        logger("gif_reader").warn("{}: not embedded", asset);
        return std::nullopt;
    }
    const auto screen = gif_screen_size(*bytes);
    // An unreadable header skips the cache lookup and still goes on to the decoder, whose error
    // text is then logged.
    if (screen) {
        if (auto cached = source.cache.load(asset, bytes->size(), *screen)) return cached;
    }
    auto store = decode_gif_frames(*bytes);
    if (!store) {
        logger("gif_reader").warn("{}: {}", asset, store.error());
        return std::nullopt;
    }
    source.cache.store(asset, bytes->size(), *store);
    return std::move(*store);
}

// Function-local statics give the one-time build: the first caller builds, the others wait.
SharedStore engine_frames() {
    static const SharedStore store = build(kEngineGif);
    return store;
}

SharedStore engine_frames_other() {
    static const SharedStore store = build(kEngineGifOther);
    return store;
}

}  // namespace util::gif_reader
