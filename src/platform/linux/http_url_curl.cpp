// URL rules of the HTTP client, on libcurl's URL parser.

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "platform/http_client.hpp"

namespace platform::http {
namespace {

struct UrlFree { void operator()(CURLU* u) const { curl_url_cleanup(u); } };
struct PartFree { void operator()(char* p) const { curl_free(p); } };
using UrlPtr = std::unique_ptr<CURLU, UrlFree>;
using PartPtr = std::unique_ptr<char, PartFree>;

// Scheme and host are held in lower case and the port is filled in even when the URL leaves it
// out, so two origins can be compared as plain strings.
struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;
};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

util::Result<UrlParts> parse(std::string_view url) {
    UrlPtr u(curl_url());
    if (!u) return util::fail("out of memory");
    const std::string text(url);
    // With no flags set, libcurl neither guesses a missing scheme nor accepts one it does not
    // support, so "example.org/x" fails here.
    if (CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK) {
        return util::fail("malformed URL: {}", curl_url_strerror(rc));
    }
    auto part = [&](CURLUPart which, unsigned flags) -> std::string {
        char* p = nullptr;
        if (curl_url_get(u.get(), which, &p, flags) != CURLUE_OK) return {};
        // libcurl allocated the string, so curl_free must release it once it has been copied.
        PartPtr hold(p);
        return p != nullptr ? std::string(p) : std::string();
    };
    UrlParts out;
    out.scheme = lower(part(CURLUPART_SCHEME, 0));
    out.host = lower(part(CURLUPART_HOST, 0));
    out.port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (out.host.empty()) return util::fail("URL without a host");
    return out;
}

bool is_loopback_host(const std::string& host) {
    return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

}  // namespace

// one_hop() calls this for the first URL and again for each redirect target, so an https answer
// cannot lead the client on to plain http on another host.
util::Status check_url(std::string_view url) {
    auto p = parse(url);
    if (!p) return std::unexpected(p.error());
    if (p->scheme == "https") return {};
    if (p->scheme == "http" && is_loopback_host(p->host)) return {};
    return util::fail("refused URL scheme {} for host {}: only https is allowed", p->scheme, p->host);
}

// perform() sends the bearer token only while a hop's origin equals that of the first URL, so a
// change of scheme, host or port drops it.
util::Result<std::string> origin_of(std::string_view url) {
    auto p = QRV_TRY(parse(url));
    return p.scheme + "://" + p.host + ":" + p.port;
}

std::string escape_path_segment(std::string_view segment) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(segment.size());
    for (char ch : segment) {
        // Unsigned first, since a negative char would shift to a negative index into kHex. The
        // byte 0xC3 becomes "%C3".
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    // "." and ".." are unreserved but would be read as relative steps of the path.
    if (out == ".") return "%2E";
    if (out == "..") return "%2E%2E";
    return out;
}

// Cuts at the first "?" or "#", as a query may carry values that do not belong in a log. Either
// cut shows as "?…"; with neither, the whole URL comes back.
std::string loggable_url(std::string_view url) {
    const size_t cut = url.find_first_of("?#");
    std::string out(url.substr(0, cut));
    if (cut != std::string_view::npos) out += "?…";
    return out;
}

}  // namespace platform::http
