#pragma once
// The two process-wide engine frame stores: "engine/1-1.gif" (cylinder 1) and
// "engine/1-1-other.gif" (every other cylinder). Each is built once per process on first use,
// from the frame cache when it holds a valid file, else by decoding the embedded GIF (and then
// written to the cache). Callers that need a store while another thread builds it wait for that
// build; a failed build stays absent for the rest of the process.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "util/engine_frame_cache.hpp"
#include "util/gif_reader.hpp"

namespace util::gif_reader {

inline constexpr std::string_view kEngineGif = "engine/1-1.gif";
inline constexpr std::string_view kEngineGifOther = "engine/1-1-other.gif";

// Where the stores come from: the embedded files by name, and the disk cache.
struct EngineGifSource {
    std::function<std::optional<std::span<const uint8_t>>(std::string_view name)> asset;
    EngineFrameCache cache{std::nullopt, ""};
};

// Installs the source; the application does this once before anything asks for a store. A
// store asked for before it gets none.
void install_engine_gif_source(EngineGifSource source);

// One store from a source: the cache first, else decoding (and then a cache write). Nothing for
// a missing asset or a decoding error.
[[nodiscard]] std::optional<FrameStore> decode_engine_gif(std::string_view asset, const EngineGifSource& source);

[[nodiscard]] SharedStore engine_frames();
[[nodiscard]] SharedStore engine_frames_other();

}  // namespace util::gif_reader
