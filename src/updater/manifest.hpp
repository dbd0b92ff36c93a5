#pragma once
// The update manifest: what the download host offers, read from the payload of its signed
// envelope. Only `version` is required; any member of the wrong type or given twice rejects
// the manifest. The same members are accepted as a JSON array in declaration order.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "announcements/publisher_keys.hpp"
#include "util/rfc3339.hpp"

namespace updater {

struct Release {
    std::string version;
    std::map<std::string, std::string> notes_i18n;  // by language tag
    friend bool operator==(const Release&, const Release&) = default;
};

struct Manifest {
    std::string version;                       // SemVer text of the offered version
    std::optional<std::string> min_supported;  // a running version below it must update
    bool mandatory = false;
    std::string url;     // the new executable; empty: not given
    std::string sha256;  // 64 hex digits, either case; empty: not given
    uint64_t size = 0;   // bytes; 0: not given
    std::map<std::string, std::string> notes_i18n;
    std::vector<Release> releases;            // earlier releases and their notes
    std::optional<util::UtcDateTime> expires_at;  // not trusted from this moment on
    std::string signature;  // Base64 Ed25519 signature of the executable by the program publisher; empty: not given
    std::vector<std::string> revoked_key_ids;  // program publisher keys no longer trusted
    friend bool operator==(const Manifest&, const Manifest&) = default;
};

// The outcome of a check that found something to offer.
struct AvailableUpdate {
    Manifest manifest;
    bool mandatory = false;
};

[[nodiscard]] std::optional<Manifest> read_manifest(std::string_view payload);

// The envelope accepted under manifest key A, else key B.
[[nodiscard]] std::optional<Manifest> parse_signed_manifest(std::string_view envelope,
                                                            const announcements::DocumentKeys& keys);

}  // namespace updater
