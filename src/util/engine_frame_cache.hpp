#pragma once
// The disk cache of decoded engine frames: one file per embedded GIF and program version in the
// cache folder's "engine-frames", holding a frame store's compressed frames exactly as the store
// keeps them, so a later start skips decoding. Best effort: every failure only means decoding.
//
// File layout, little-endian:
//   0  "QJZGIFC1"
//   8  u64 byte length of the GIF the frames came from
//   16 u32 width, 20 u32 height (both the GIF's logical screen), 24 u32 frame count (1..4096)
//   28 per frame: u32 length L (at most width × height × 4 + 1024), then L bytes of one zstd frame
// and nothing after the last record.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/frame_store.hpp"
#include "util/result.hpp"

namespace util::gif_reader {

inline constexpr uint32_t kMaxCachedFrames = 4096;
inline constexpr uint64_t kMaxCachedPixels = 1'073'741'823;
inline constexpr uint64_t kCacheRecordSlack = 1024;

// "engine/1-1.gif" and "4.0.0" -> "engine_1-1.gif-v4.0.0.bin".
[[nodiscard]] std::string frame_cache_file_name(std::string_view asset, std::string_view version);

// The whole file for a store.
[[nodiscard]] std::vector<uint8_t> serialise_frame_cache(const FrameStore& store, uint64_t source_length);

// The store a file holds, when the file is whole and was made from this GIF: its source length
// and its sizes must equal those of the GIF (`screen`, compared in 64 bits), so a header can
// never size an allocation or a frame the GIF does not have. The frames are not decompressed.
[[nodiscard]] std::optional<FrameStore> parse_frame_cache(std::span<const uint8_t> file, uint64_t source_length,
                                                          ScreenSize screen);

class EngineFrameCache {
public:
    // `folder` none: no cache at all (neither read nor written).
    EngineFrameCache(std::optional<std::filesystem::path> folder, std::string version)
        : folder_(std::move(folder)), version_(std::move(version)) {}
    // "engine-frames" in `cache_root` (the user's cache folder), for the running version; no
    // cache when the root is an error.
    [[nodiscard]] static EngineFrameCache under(const util::Result<std::filesystem::path>& cache_root);

    [[nodiscard]] std::optional<std::filesystem::path> path(std::string_view asset) const;
    [[nodiscard]] std::optional<FrameStore> load(std::string_view asset, uint64_t source_length,
                                                 ScreenSize screen) const;
    // Writes through a temporary file of this process, then removes every file of the folder
    // that does not belong to this version. Errors are ignored.
    void store(std::string_view asset, uint64_t source_length, const FrameStore& frames) const;

private:
    void remove_other_versions() const;

    std::optional<std::filesystem::path> folder_;
    std::string version_;
};

}  // namespace util::gif_reader
