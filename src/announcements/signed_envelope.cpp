/*
 * Opens a signed envelope and gives out its payload only when the Ed25519 signature over it
 * verifies. read_envelope parses the JSON strictly and copies out both strings; verify decodes the
 * signature, checks it and returns the very payload it checked, so a caller has no need to parse
 * the envelope again.
 */
#include "announcements/signed_envelope.hpp"

#include <sodium.h>

#include <array>

#include "cases/crypto/sodium.hpp"
#include "cases/text_trim.hpp"
#include "util/base64.hpp"
#include "util/json.hpp"

namespace signed_envelope {
namespace {

namespace json = util::json;

// The order matters: read_envelope fetches the members by index, 0 for the payload and 1 for the
// signature.
constexpr std::string_view kFields[] = {"payload", "signature"};
constexpr auto kShapeFields = json::scalar_fields(kFields);
constexpr json::Shape kEnvelopeShape = json::record_shape(kShapeFields);

struct Envelope {
    std::string payload;
    std::string signature;
};

std::optional<Envelope> read_envelope(std::string_view text) {
    auto v = json::parse_strict(text, kEnvelopeShape);
    if (!v) return std::nullopt;
    auto r = json::RecordReader::open(*v, kFields);
    if (!r) return std::nullopt;
    const json::Value* payload = r->field(size_t{0});
    const json::Value* signature = r->field(size_t{1});
    if (payload == nullptr || signature == nullptr) return std::nullopt;
    if (payload->kind != json::Kind::String || signature->kind != json::Kind::String) return std::nullopt;
    return Envelope{payload->s, signature->s};
}

}  // namespace

std::optional<std::string> verify(std::string_view envelope, const announcements::Ed25519Key& key) {
    auto e = read_envelope(envelope);
    if (!e) return std::nullopt;
    auto signature = util::base64::decode(cases::trim_white_space(e->signature));
    // libsodium gets the signature as a bare pointer and reads crypto_sign_BYTES (64) bytes, so a
    // shorter one must be refused before the call.
    if (!signature || signature->size() != crypto_sign_BYTES) return std::nullopt;
    cases::crypto::ensure_sodium();
    const auto* message = reinterpret_cast<const unsigned char*>(e->payload.data());
    if (crypto_sign_verify_detached(signature->data(), message, e->payload.size(), key.data()) != 0) {
        return std::nullopt;
    }
    // The payload is a member of `e`, not a local variable, so without std::move it would be
    // copied.
    return std::move(e->payload);
}

}  // namespace signed_envelope
