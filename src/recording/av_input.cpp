#include "recording/av_input.hpp"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace recording {

void AvInputCloser::operator()(AVFormatContext* c) const { avformat_close_input(&c); }

std::string av_error_text(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, buf, sizeof buf) < 0) return "error " + std::to_string(code);
    return buf;
}

util::Result<AvInput> open_av_input(const std::filesystem::path& path) {
    // "file:" makes FFmpeg take the rest as the file's own path: a name holding a colon, a '%'
    // or a '?' is opened as it stands, never read as another protocol or as a URL.
    const std::string url = "file:" + path.string();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* ctx = nullptr;
    const int rc = avformat_open_input(&ctx, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) return std::unexpected(av_error_text(rc));
    AvInput input(ctx);
    if (const int info = avformat_find_stream_info(ctx, nullptr); info < 0) {
        return std::unexpected(av_error_text(info));
    }
    return input;
}

}  // namespace recording
