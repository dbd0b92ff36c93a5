#pragma once
// One blocking HTTP exchange per call, for the cloud client and the object-store transfers.
// A call builds its own connection unless it names a Session, whose kept handle reuses the
// connections it opened to the same hosts. Every call takes its proxy from the
// environment, and refuses any URL that is not https, except plain http to the loopback host
// (127.0.0.1, [::1], localhost) used by the test fake. Redirects are followed by hand so that
// each hop passes the same URL check and the bearer token only ever goes to the origin of the
// first URL. A reply body is read up to a cap, so an answer cannot make the program allocate
// without bound.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace platform::http {

struct Header {
    std::string name;
    std::string value;
};

// A kept HTTP handle for a series of calls on one thread (an upload's API calls and PUTs): its
// open connections stay for the next call that names it.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    struct Handle;
    [[nodiscard]] Handle* handle() const { return handle_.get(); }

private:
    std::unique_ptr<Handle> handle_;
};

// What Request::upload_read returns when the body cannot be read to its length.
inline constexpr size_t kUploadReadFailed = SIZE_MAX;

struct Request {
    std::string method = "GET";   // "GET", "POST", "PUT", "DELETE"
    std::string url;
    std::vector<Header> headers;  // sent on every hop
    // Sent as "Authorization: Bearer <token>", only to the origin (scheme, host, port) of `url`.
    std::optional<std::string> bearer_token;
    std::optional<std::string> body;  // sent as is; none sends no body
    std::chrono::milliseconds timeout{15000};  // the whole exchange, redirects included
    size_t max_reply_bytes = 1 << 20;
    int max_redirects = 10;
    // Limits of their own besides `timeout`, none by default: connecting, and a transfer that
    // moves no byte for this long (a stalled read).
    std::optional<std::chrono::milliseconds> connect_timeout;
    std::optional<std::chrono::seconds> stall_timeout;

    // A body streamed from the caller instead of `body`: `upload_size` bytes, asked for piece by
    // piece; `upload_read` fills the span it gets and returns how many bytes it put there (0 at
    // the end), or kUploadReadFailed when the rest cannot be had: the exchange then fails at
    // once, where a body that ended short would leave the server waiting for the bytes it was
    // promised until the time limit. Such a request follows no redirect, as the body cannot be
    // sent twice.
    std::function<size_t(std::span<char>)> upload_read;
    uint64_t upload_size = 0;

    // A success body (status 200 to 299) handed over as it arrives instead of being kept in
    // Response::body, so it is bounded by the receiver alone. `on_head` gets the status and
    // headers first, also when the body is empty; `on_bytes` each piece (at most 64 KiB) after.
    // Either returning false stops the transfer, which Response::body_error then reports.
    std::function<bool(uint16_t status, const std::vector<Header>& headers)> on_head;
    std::function<bool(std::string_view bytes)> on_bytes;

    // The kept handle to use instead of a new one; none by default.
    Session* session = nullptr;

    // Set to true once any of the request may have left this computer (also when that cannot be
    // told); left as it is when the exchange failed before (no connection, no name, a refused URL).
    bool* went_out = nullptr;
};

struct Response {
    uint16_t status = 0;
    std::string body;  // what arrived of it, at most max_reply_bytes
    // Set when the body could not be read whole: the transfer broke or timed out after the
    // head, or the body was longer than max_reply_bytes.
    std::optional<std::string> body_error;
    // With body_error: the connection failed in the body (a broken transfer), rather than the
    // time limit, the size cap or the receiver ending it.
    bool body_broken = false;
    std::vector<Header> headers;  // of the final response, names as sent

    // First header of that name (compared without regard to ASCII case).
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

// First header of that name in a list (compared without regard to ASCII case).
[[nodiscard]] std::optional<std::string> find_header(const std::vector<Header>& headers, std::string_view name);

// The exchange; the error is the transport's description when no HTTP response arrived
// (refused URL, name resolution, connection, TLS, a failure or time-out before the head was
// whole).
[[nodiscard]] util::Result<Response> perform(const Request& request);

// Whether the URL may be requested at all: https to any host, or http to the loopback host.
[[nodiscard]] util::Status check_url(std::string_view url);

// "scheme://host:port" of an absolute URL, lower case, the default port made explicit.
[[nodiscard]] util::Result<std::string> origin_of(std::string_view url);

// A path segment with every byte outside the unreserved set (ALPHA DIGIT - . _ ~)
// percent-encoded in upper-case hex, so an identifier can never add a segment or a query.
[[nodiscard]] std::string escape_path_segment(std::string_view segment);

// The URL without its query and fragment, for log lines: a presigned URL's query holds a
// credential until it expires.
[[nodiscard]] std::string loggable_url(std::string_view url);

}  // namespace platform::http
