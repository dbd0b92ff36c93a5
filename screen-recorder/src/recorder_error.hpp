#pragma once
// The one error type of the screen recorder. Callers only display it (prefixed with the
// operation that failed); the kind tells where a failure came from.

#include <cstdint>
#include <expected>
#include <string>

namespace screen_recorder {

struct RecorderError {
    enum class Kind : uint8_t {
        Media,    // an FFmpeg call failed: `code` is its AVERROR, `text` names the call and cause
        Io,       // an operating-system I/O error: `code` is errno
        Message,  // a text shown as it stands
    };
    Kind kind = Kind::Message;
    int code = 0;
    std::string text;

    [[nodiscard]] static RecorderError message(std::string text);
    [[nodiscard]] static RecorderError io(int errno_value, std::string_view what);
    // `call` names the FFmpeg function; the cause comes from av_strerror.
    [[nodiscard]] static RecorderError media(int averror, std::string_view call);

    // "ffmpeg: <call>: <cause>", "io: <what>: <strerror>", or the message unchanged.
    [[nodiscard]] std::string display() const;
};

template <class T>
using RecResult = std::expected<T, RecorderError>;
using RecStatus = RecResult<void>;

[[nodiscard]] inline std::unexpected<RecorderError> rec_fail(std::string text) {
    return std::unexpected(RecorderError::message(std::move(text)));
}

}  // namespace screen_recorder
