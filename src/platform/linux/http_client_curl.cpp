// The HTTP client on libcurl: a new easy handle per hop (or the session's kept one, reset), the proxy from the environment
// (libcurl's own reading of http_proxy, https_proxy and no_proxy), protocols limited to the
// scheme that passed check_url, redirects followed here rather than by libcurl.

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "platform/http_client.hpp"

namespace platform::http {
namespace {

struct EasyFree { void operator()(CURL* c) const { curl_easy_cleanup(c); } };
struct SlistFree { void operator()(curl_slist* l) const { curl_slist_free_all(l); } };
using EasyPtr = std::unique_ptr<CURL, EasyFree>;
using SlistPtr = std::unique_ptr<curl_slist, SlistFree>;

}  // namespace

struct Session::Handle {
    EasyPtr easy;
};

namespace {

void init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

struct Sink {
    const Request* req = nullptr;
    std::string body;
    size_t cap = 0;
    bool over_cap = false;
    std::vector<Header> headers;
    long status = 0;         // of the status line being read
    bool head_done = false;  // the blank line that ends that response's head arrived
    bool streaming = false;  // a success body goes to the request's on_bytes
    bool stopped = false;    // on_head or on_bytes asked to stop
};

long status_of(std::string_view status_line) {
    const size_t sp = status_line.find(' ');
    if (sp == std::string_view::npos) return 0;
    long v = 0;
    for (size_t i = sp + 1; i < status_line.size() && i < sp + 4; ++i) {
        const char ch = status_line[i];
        if (ch < '0' || ch > '9') return 0;
        v = v * 10 + (ch - '0');
    }
    return v;
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t len = size * n;
    if (sink->streaming) {
        if (!sink->req->on_bytes(std::string_view(data, len))) {
            sink->stopped = true;
            return 0;
        }
        return len;
    }
    if (sink->body.size() + len > sink->cap) {
        sink->over_cap = true;
        return 0;  // aborts the transfer with CURLE_WRITE_ERROR
    }
    sink->body.append(data, len);
    return len;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
        sink->headers.clear();  // a new response (after 100 Continue, or a proxy's CONNECT answer)
        sink->status = status_of(trim(line));
        sink->head_done = false;
    } else if (trim(line).empty()) {
        sink->head_done = true;
        // The end of a header block: a success answer's body may go to the receiver.
        if (sink->req->on_bytes && sink->status >= 200 && sink->status <= 299 && !sink->streaming) {
            if (sink->req->on_head &&
                !sink->req->on_head(static_cast<uint16_t>(sink->status), sink->headers)) {
                sink->stopped = true;
                return 0;
            }
            sink->streaming = true;
        }
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
        sink->headers.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
    return size * n;
}

size_t on_upload(char* into, size_t size, size_t n, void* user) {
    const auto* req = static_cast<const Request*>(user);
    const size_t got = req->upload_read(std::span<char>(into, size * n));
    return got == kUploadReadFailed ? CURL_READFUNC_ABORT : got;
}

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Hop {
    long status = 0;
    Sink sink;
    std::optional<std::string> redirect_url;
    std::optional<std::string> transfer_error;  // after the head arrived
    bool transfer_broken = false;                // that error is the connection's, not a limit's
};

// The connection failed while the reply came: the body broke off, as opposed to a limit, the
// receiver or a body that arrived whole but could not be decoded.
bool connection_failed(CURLcode rc) {
    switch (rc) {
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return true;
        default:
            return false;
    }
}

util::Result<Hop> one_hop(const std::string& method, const std::string& url, const Request& req, bool send_token,
                          long timeout_ms) {
    QRV_TRY(check_url(url));
    std::string scheme = url.substr(0, url.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    EasyPtr easy;
    CURL* c = nullptr;
    if (req.session != nullptr) {
        // Reset keeps the handle's open connections for the next request to the same host.
        c = req.session->handle()->easy.get();
        curl_easy_reset(c);
    } else {
        easy.reset(curl_easy_init());
        c = easy.get();
    }
    if (c == nullptr) return util::fail("could not create an HTTP handle");
    char errbuf[CURL_ERROR_SIZE] = {};
    Hop hop;
    hop.sink.cap = req.max_reply_bytes;
    hop.sink.req = &req;

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, scheme.c_str());
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, std::max(1L, timeout_ms));
    if (scheme == "http") curl_easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &hop.sink);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &hop.sink);
    if (req.connect_timeout) {
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, static_cast<long>(req.connect_timeout->count())));
    }
    if (req.stall_timeout) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(req.stall_timeout->count())));
    }
    if (req.on_bytes) {
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 64L * 1024);
        // A proxy's answer to CONNECT must not pass for the server's success head.
        curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    }

    if (req.upload_read) {
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);  // PUT unless another method is named
        if (method != "PUT") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(c, CURLOPT_READFUNCTION, on_upload);
        curl_easy_setopt(c, CURLOPT_READDATA, &req);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(req.upload_size));
    } else if (method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (method == "POST" && req.body) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
    } else if (method == "PUT" && req.body) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);  // a body sent from memory; the method is set below
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
    } else {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (req.body && method != "GET" && !req.upload_read) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body->data());
    }

    curl_slist* list = nullptr;
    for (const Header& h : req.headers) list = curl_slist_append(list, fmt::format("{}: {}", h.name, h.value).c_str());
    list = curl_slist_append(list, "Expect:");  // no 100-continue round trip
    const bool typed = std::any_of(req.headers.begin(), req.headers.end(),
                                   [](const Header& h) { return iequal(h.name, "Content-Type"); });
    if (!typed) list = curl_slist_append(list, "Content-Type:");  // no form type of libcurl's own
    if (send_token && req.bearer_token) {
        list = curl_slist_append(list, fmt::format("Authorization: Bearer {}", *req.bearer_token).c_str());
    }
    SlistPtr headers(list);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &hop.status);
    if (req.went_out != nullptr) {
        long request_bytes = 0;
        if (curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &request_bytes) != CURLE_OK || request_bytes > 0) {
            *req.went_out = true;
        }
    }
    // A head cut short is no response, its status and headers cannot be trusted: libcurl takes a
    // connection closed inside the head for the end of the reply.
    if (rc == CURLE_OK && !hop.sink.head_done) return util::fail("connection closed inside the reply head");
    if (rc != CURLE_OK) {
        std::string what = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        if (hop.status == 0 || !hop.sink.head_done) return util::fail("{}", what);
        hop.transfer_error = hop.sink.over_cap  ? fmt::format("reply body exceeds {} bytes", req.max_reply_bytes)
                             : hop.sink.stopped ? std::string("stopped by the receiver")
                                                : what;
        hop.transfer_broken = !hop.sink.over_cap && !hop.sink.stopped && connection_failed(rc);
    }
    if (is_redirect(hop.status)) {
        char* location = nullptr;
        if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
            hop.redirect_url = std::string(location);
        }
    }
    return hop;
}

}  // namespace

Session::Session() : handle_(std::make_unique<Handle>()) {
    init_once();
    handle_->easy.reset(curl_easy_init());
}

Session::~Session() = default;

std::optional<std::string> Response::header(std::string_view name) const { return find_header(headers, name); }

std::optional<std::string> find_header(const std::vector<Header>& headers, std::string_view name) {
    for (const Header& h : headers) {
        if (iequal(h.name, name)) return h.value;
    }
    return std::nullopt;
}

util::Result<Response> perform(const Request& request) {
    init_once();
    const auto deadline = std::chrono::steady_clock::now() + request.timeout;
    const std::string token_origin = QRV_TRY(origin_of(request.url));
    std::string method = request.method;
    std::string url = request.url;
    Request current = request;
    for (int hops = 0;; ++hops) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return util::fail("Operation timed out after {} milliseconds", request.timeout.count());
        const auto origin = origin_of(url);
        const bool send_token = origin && *origin == token_origin;
        Hop hop = QRV_TRY(one_hop(method, url, current, send_token, static_cast<long>(left.count())));
        if (hop.redirect_url && request.upload_read) return util::fail("redirect of a streamed upload not followed");
        if (hop.redirect_url && hops < request.max_redirects) {
            // 303, and 301/302 after a POST, continue as a GET without the body, as browsers do.
            if (hop.status == 303 || ((hop.status == 301 || hop.status == 302) && method == "POST")) {
                method = "GET";
                current.body.reset();
            }
            url = *hop.redirect_url;
            continue;
        }
        if (hop.redirect_url) return util::fail("too many redirects ({})", request.max_redirects);
        Response r;
        r.status = static_cast<uint16_t>(std::clamp(hop.status, 0L, 999L));
        r.body = std::move(hop.sink.body);
        r.body_error = std::move(hop.transfer_error);
        r.body_broken = hop.transfer_broken;
        r.headers = std::move(hop.sink.headers);
        return r;
    }
}

}  // namespace platform::http
