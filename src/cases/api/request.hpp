#pragma once
// The request pattern of every call to the cloud API: the account asked right before the call
// (none: Auth, and nothing leaves the machine), the URL made of the base and a path whose
// identifiers are percent-encoded, a new HTTP exchange with the call's overall limit, the
// bearer token, a compact JSON body, and an answer of 400 or above classified as a SyncError.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cases/api/account.hpp"
#include "cases/api/sync_error.hpp"
#include "platform/http_client.hpp"

namespace cases::api {

// Reply caps: error bodies and small acknowledgements, and the one large record (a case).
inline constexpr size_t kSmallReplyCap = 64 * 1024;
inline constexpr size_t kCaseDetailReplyCap = 32 * 1024 * 1024;

struct ApiRequest {
    std::string method = "GET";
    std::string path;  // begins with "/"; identifiers passed through seg()
    std::optional<std::string> json_body;
    std::chrono::milliseconds timeout{15'000};
    size_t max_reply_bytes = kSmallReplyCap;
    // A kept connection to use; none: the thread's KeptSession if there is one, else a new one.
    platform::http::Session* session = nullptr;
    // Set once any of the request may have left this computer (platform::http::Request::went_out).
    bool* went_out = nullptr;
};

// An identifier as one path segment.
[[nodiscard]] inline std::string seg(std::string_view id) { return platform::http::escape_path_segment(id); }

// A kept HTTP handle for the calls one thread makes while it lives: a call of that thread that
// names no session of its own goes over the connections the handle keeps open, so that a drain's
// requests one after another (thousands after a restore) reuse one connection, and against the
// cloud one TLS handshake, instead of opening one per request. Every call still sets all of its
// options afresh. Scopes nest; the innermost is used.
class KeptSession {
public:
    KeptSession();
    ~KeptSession();
    KeptSession(const KeptSession&) = delete;
    KeptSession& operator=(const KeptSession&) = delete;

    // The calling thread's innermost kept handle; none outside every scope.
    [[nodiscard]] static platform::http::Session* current();

private:
    platform::http::Session session_;
    KeptSession* outer_;
};

// One exchange with the given account: the response whatever its status, or Network.
[[nodiscard]] SyncResult<platform::http::Response> send(const CloudAccount& account, const ApiRequest& request);

// The sync calls: the account from the cloud environment (none: Auth), the exchange, and a
// status of 400 or above turned into its SyncError (an unreadable body counts as "").
[[nodiscard]] SyncResult<platform::http::Response> sync_call(ApiRequest request);
// The same with an account the caller already holds.
[[nodiscard]] SyncResult<platform::http::Response> sync_call_with(const CloudAccount& account, ApiRequest request);

// A success reply's body for a record reader. A body that could not be read whole is Network
// when the connection broke off in it, and Malformed (with the transfer's own error) when it ran
// out of time or was over the cap.
[[nodiscard]] SyncResult<std::string_view> reply_text(const platform::http::Response& response);

}  // namespace cases::api
