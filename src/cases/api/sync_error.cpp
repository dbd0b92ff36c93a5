/*
 * Renders a SyncError as text and builds one from an HTTP status and body. The body is parsed only
 * for 400 and 409; other statuses ignore it or, by default, carry it whole.
 */
#include "cases/api/sync_error.hpp"

#include <fmt/format.h>

#include "util/json.hpp"

namespace cases::api {
namespace {

// Error bodies are small; a deeper document is no error body of this service.
constexpr size_t kServerErrorMaxDepth = 16;

void quoted(std::string& out, std::string_view s) {
    out.push_back('"');
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{{{:x}}}", c);
                else out.push_back(ch);
        }
    }
    out.push_back('"');
}

}  // namespace

std::string SyncError::debug() const {
    std::string out;
    // Kinds without text return at once; the others leave a parenthesis open, closed after the
    // quoted text.
    switch (kind) {
        case Kind::Auth: return "Auth";
        case Kind::RateLimited: return "RateLimited";
        case Kind::Network: out = "Network("; break;
        case Kind::Rejected: out = "Rejected("; break;
        case Kind::Malformed: out = "Malformed("; break;
        case Kind::Server: out = fmt::format("Server({}, ", status); break;
    }
    quoted(out, text);
    out.push_back(')');
    return out;
}

std::optional<std::string> server_error_code(std::string_view body) {
    auto v = util::json::parse_strict(body, kServerErrorMaxDepth);
    if (!v || v->kind != util::json::Kind::Object) return std::nullopt;
    const util::json::Value* code = v->find("error");
    if (code == nullptr || code->kind != util::json::Kind::String || code->s.empty()) return std::nullopt;
    // code points into v, which ends with this call, so the text is returned as a copy.
    return code->s;
}

SyncError sync_error_from_status(uint16_t status, std::string_view body) {
    switch (status) {
        case 401:
        case 403: return SyncError::auth();
        case 429: return SyncError::rate_limited();
        case 400:
        case 409: {
            auto code = server_error_code(body);
            // A 409 with {"error":"stale"} gives Rejected("stale"); one with the plain body busy
            // gives Rejected("busy").
            return SyncError::rejected(code ? std::move(*code) : std::string(body));
        }
        default: return SyncError::server(status, std::string(body));
    }
}

}  // namespace cases::api
