/*
 * Builds the screen recorder's error values and turns them into display text. The factories put
 * the failed call or operation in front of its cause, and display() adds a prefix chosen by kind.
 */
#include "screen-recorder/src/recorder_error.hpp"

#include <cstring>

#include <fmt/format.h>

extern "C" {
#include <libavutil/error.h>
}

namespace screen_recorder {

RecorderError RecorderError::message(std::string text) {
    return RecorderError{Kind::Message, 0, std::move(text)};
}

RecorderError RecorderError::io(int errno_value, std::string_view what) {
    return RecorderError{Kind::Io, errno_value, fmt::format("{}: {}", what, std::strerror(errno_value))};
}

RecorderError RecorderError::media(int averror, std::string_view call) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    // A negative result means FFmpeg has no description for this code, so the bare number serves
    // as the cause.
    if (av_strerror(averror, buf, sizeof buf) < 0) {
        std::snprintf(buf, sizeof buf, "error %d", averror);
    }
    return RecorderError{Kind::Media, averror, fmt::format("{}: {}", call, buf)};
}

std::string RecorderError::display() const {
    switch (kind) {
        case Kind::Media: return "ffmpeg: " + text;
        case Kind::Io: return "io: " + text;
        case Kind::Message: break;
    }
    return text;
}

}  // namespace screen_recorder
