#pragma once
// Opening a media file for FFmpeg: the file's path is handed to the file protocol as it stands
// (no URL forming, no other protocol), and the streams' facts are read.

#include <filesystem>
#include <memory>
#include <string>

#include "util/result.hpp"

struct AVFormatContext;

namespace recording {

struct AvInputCloser {
    void operator()(AVFormatContext* c) const;
};
using AvInput = std::unique_ptr<AVFormatContext, AvInputCloser>;

// Opens `path` and reads its stream information. Failure: FFmpeg's text for the error.
[[nodiscard]] util::Result<AvInput> open_av_input(const std::filesystem::path& path);

// FFmpeg's message for an error code.
[[nodiscard]] std::string av_error_text(int code);

}  // namespace recording
