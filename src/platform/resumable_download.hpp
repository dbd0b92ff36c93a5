#pragma once
// One file fetched over HTTP into memory or a sink of the caller across a flaky connection: an interrupted transfer
// resumes with a Range request, failures are retried after an exponential back-off, a URL that
// expired in the middle is asked for again, the size is capped, the whole call has a time
// limit, and a cancel check is honoured before every wait slice and every piece read. Runs on
// the caller's thread; every callback is invoked there, synchronously.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/http_client.hpp"
#include "util/result.hpp"

namespace platform::resumable_download {

struct DownloadOptions {
    std::chrono::milliseconds backoff_base{1'000};     // before the first reconnection, doubled after
    std::chrono::milliseconds backoff_max{15'000};     // longest single wait
    std::chrono::milliseconds overall_limit{1'800'000};  // from the start of the call, waits included
    uint32_t max_retries = 10;                         // reconnections after the first attempt
    uint64_t expected_size = 0;                        // the whole file's size; 0: not known
    uint64_t max_bytes = 0;                            // receiving more is an error
    std::vector<platform::http::Header> headers;       // sent with every attempt
};

struct Progress {
    uint64_t downloaded = 0;
    uint64_t total = 0;  // 0: not known
    friend bool operator==(const Progress&, const Progress&) = default;
};
struct Reconnecting {
    uint32_t attempt = 0;  // the attempt about to start, from 2
    uint32_t total = 0;    // max_retries + 1
    friend bool operator==(const Reconnecting&, const Reconnecting&) = default;
};
using DownloadEvent = std::variant<Progress, Reconnecting>;

struct DownloadError {
    enum class Kind : uint8_t { Cancelled, HttpStatus, Transfer, UrlUnavailable };
    std::string message;
    Kind kind = Kind::Transfer;
    uint16_t status = 0;  // HttpStatus only
};

// A URL to fetch, or the reason there is none; asked once at the start and again when a
// resumed request is refused with 403.
using UrlProvider = std::function<std::expected<std::string, std::string>()>;
using EventSink = std::function<void(const DownloadEvent&)>;
using CancelCheck = std::function<bool()>;

// Limits of each exchange; the overall limit of the call bounds the rest.
inline constexpr std::chrono::milliseconds kConnectTimeout{15'000};
inline constexpr std::chrono::seconds kStallTimeout{30};

// Where the bytes go, in order, as they arrive: `append` takes the next piece, `restart` drops
// everything taken so far (the server sent the file again from its first byte), `expect` learns
// the whole size once the reply says it. An error from `append` or `restart` ends the call as a
// Transfer error with that text.
struct Sink {
    std::function<util::Status(std::string_view piece)> append;
    std::function<util::Status()> restart;
    std::function<void(uint64_t total)> expect;
};

// A sink that keeps everything in `bytes`.
[[nodiscard]] Sink memory_sink(std::vector<uint8_t>& bytes);

// The download into `sink`; the number of bytes it took.
[[nodiscard]] std::expected<uint64_t, DownloadError> download_to(const DownloadOptions& options,
                                                                 const UrlProvider& url_provider, const Sink& sink,
                                                                 const EventSink& on_event,
                                                                 const CancelCheck& cancelled);

// The download into memory.
[[nodiscard]] std::expected<std::vector<uint8_t>, DownloadError> download(const DownloadOptions& options,
                                                                          const UrlProvider& url_provider,
                                                                          const EventSink& on_event,
                                                                          const CancelCheck& cancelled);

}  // namespace platform::resumable_download
