#pragma once
// Test oracles: runs ffprobe / ffmpeg (argv arrays, no shell) and reads what they print.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace screen_recorder::testing {

struct CommandResult {
    int status = -1;
    std::string out;
};

// Runs `argv` and collects its standard output; standard error is discarded.
CommandResult run_command(const std::vector<std::string>& argv);

// ffprobe -show_streams -show_format of `path` as JSON (null on failure).
nlohmann::json probe(const std::filesystem::path& path);

// Decodes every frame of `path` to packed RGB (3 bytes a pixel).
std::vector<std::vector<uint8_t>> decode_rgb_frames(const std::filesystem::path& path, uint32_t width, uint32_t height);

// Four-character box types at the top level and inside moov/trak/mdia/minf/stbl/edts, in order.
std::vector<std::string> box_types(const std::filesystem::path& path);

}  // namespace screen_recorder::testing
