#pragma once
// The outcome of a failed call of the sync engine, and the classification of an HTTP error
// answer into it. The server's error body ({"error": "<code>"}) contributes its code only to
// a refusal (400, 409); every other status decides alone.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace cases::api {

struct SyncError {
    enum class Kind : uint8_t { Network, Auth, RateLimited, Rejected, Server, Malformed };

    Kind kind = Kind::Network;
    uint16_t status = 0;  // Server only
    std::string text;     // Network, Rejected, Server, Malformed

    [[nodiscard]] static SyncError network(std::string text) { return {Kind::Network, 0, std::move(text)}; }
    [[nodiscard]] static SyncError auth() { return {Kind::Auth, 0, {}}; }
    [[nodiscard]] static SyncError rate_limited() { return {Kind::RateLimited, 0, {}}; }
    [[nodiscard]] static SyncError rejected(std::string text) { return {Kind::Rejected, 0, std::move(text)}; }
    [[nodiscard]] static SyncError server(uint16_t status, std::string text) {
        return {Kind::Server, status, std::move(text)};
    }
    [[nodiscard]] static SyncError malformed(std::string text) { return {Kind::Malformed, 0, std::move(text)}; }

    // `Auth`, `RateLimited`, `Network("…")`, `Server(404, "…")`: the form several workers show
    // as a message text. Texts are quoted with \" \\ \n \r \t \0 escaped and other control
    // characters as \u{hex}.
    [[nodiscard]] std::string debug() const;

    friend bool operator==(const SyncError&, const SyncError&) = default;
};

template <class T>
using SyncResult = std::expected<T, SyncError>;

// The "error" code of a server error body: nullopt when the body is not one JSON object (JSON
// white space around it allowed), has no "error", or its "error" is null, not a text or empty.
[[nodiscard]] std::optional<std::string> server_error_code(std::string_view body);

// 401/403 Auth, 429 RateLimited, 400/409 Rejected (the code, else the whole body), anything
// else Server(status, body).
[[nodiscard]] SyncError sync_error_from_status(uint16_t status, std::string_view body);

}  // namespace cases::api
