/*
 * Turns an ApiRequest into one HTTP exchange and sorts the result in layers. send fails only when
 * the exchange itself fails, sync_call_with also turns error statuses into errors, and sync_call
 * first asks the environment for the account. KeptSession scopes form a stack per thread, from
 * which send takes its default connection.
 */
#include "cases/api/request.hpp"

#include "cases/cloud_env.hpp"

namespace cases::api {

namespace {
thread_local KeptSession* g_kept = nullptr;
}  // namespace

// Remembers the scope it covers, and the destructor puts that one back. Scopes must therefore end
// in reverse order and on the thread that opened them.
KeptSession::KeptSession() : outer_(g_kept) { g_kept = this; }

KeptSession::~KeptSession() { g_kept = outer_; }

platform::http::Session* KeptSession::current() { return g_kept != nullptr ? &g_kept->session_ : nullptr; }

SyncResult<platform::http::Response> send(const CloudAccount& account, const ApiRequest& request) {
    platform::http::Request r;
    r.method = request.method;
    r.url = account.api_base + request.path;
    r.bearer_token = account.access_token;
    r.timeout = request.timeout;
    r.max_reply_bytes = request.max_reply_bytes;
    r.session = request.session != nullptr ? request.session : KeptSession::current();
    r.went_out = request.went_out;
    if (request.json_body) {
        r.body = *request.json_body;
        r.headers.push_back({"Content-Type", "application/json"});
    }
    auto response = platform::http::perform(r);
    if (!response) return std::unexpected(SyncError::network(std::move(response).error()));
    return std::move(*response);
}

SyncResult<platform::http::Response> sync_call(ApiRequest request) {
    auto env = cloud_env();
    auto account = env->account ? env->account() : std::nullopt;
    if (!account) return std::unexpected(SyncError::auth());
    return sync_call_with(*account, std::move(request));
}

SyncResult<platform::http::Response> sync_call_with(const CloudAccount& account, ApiRequest request) {
    // Replaces whatever limit the caller set; a call that needs its own limit uses send directly,
    // as the media upload does.
    request.timeout = cloud_env()->sync_timeout;
    auto response = send(account, request);
    if (!response) return response;
    if (response->status >= 400) {
        const std::string_view body = response->body_error ? std::string_view() : std::string_view(response->body);
        return std::unexpected(sync_error_from_status(response->status, body));
    }
    return response;
}

SyncResult<std::string_view> reply_text(const platform::http::Response& response) {
    // Tested first, since a broken connection also fills body_error and would otherwise be
    // reported as Malformed.
    if (response.body_broken) return std::unexpected(SyncError::network(*response.body_error));
    if (response.body_error) return std::unexpected(SyncError::malformed(*response.body_error));
    // The view points into the response, which must outlive it.
    return std::string_view(response.body);
}

}  // namespace cases::api
