/*
 * Checks the signed envelope that carries both the announcement feed and the update manifest: a
 * JSON value holding a payload string and a base64 Ed25519 signature over that string's text. The
 * tests go from the envelope alone, through reading PEM keys, to the two document readers that sit
 * on top of it. Those readers take a pair of keys, accept a signature by either, and then still
 * require the payload to parse as their own kind of document. Signers are created inside each
 * test, so no key is shared between tests.
 */
#include "announcements/signed_envelope.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "announcements/announcement.hpp"
#include "announcements/feed_fetch.hpp"
#include "announcements/pem_key.hpp"
#include "support/signing.hpp"
#include "updater/manifest.hpp"
#include "util/base64.hpp"

namespace {

using test_support::TestSigner;

// The raw literal keeps its backslashes, so the payload itself contains JSON escapes. Placing it
// in an envelope escapes it a second time, and verification has to undo exactly one of the two
// levels.
const std::string kPayload = R"({"announcements":[{"id":"a1","i18n":{"en":{"title":"Hi \"there\"","body":"\u00e9"}}}]})";

// Both arguments are finished JSON values, not plain text, which lets a case put an object or a
// number where a string belongs.
std::string with_signature(const std::string& payload_json, const std::string& signature_json) {
    return "{\"payload\":" + payload_json + ",\"signature\":" + signature_json + "}";
}
std::string as_json_string(std::string_view s) {
    std::string out;
    util::json::write_string(out, s);
    return out;
}

TEST(SignedEnvelope, VerifiesOnlyTheExactSignedText) {
    TestSigner signer;
    TestSigner other;
    const auto key = *announcements::ed25519_key_from_pem(signer.pem());
    const std::string sig = as_json_string(signer.signature_b64(kPayload));
    std::string flipped_payload = kPayload;
    // Byte 20 is the i of the first "id", which becomes "hd". The payload stays well-formed JSON,
    // so only the signature can give the change away.
    flipped_payload[20] ^= 0x01;
    std::string flipped_sig = signer.signature_b64(kPayload);
    // Swapping one base64 letter for another keeps the text decodable and its length at 64 bytes,
    // so the case reaches the signature check. The choice between A and B guarantees a real
    // change.
    flipped_sig[10] = flipped_sig[10] == 'A' ? 'B' : 'A';
    // One byte short of the 64 that an Ed25519 signature has.
    const std::string short_sig = util::base64::encode(std::string(63, 'x'));

    struct Case {
        const char* name;
        std::string envelope;
        bool accepted;
    };
    // Where a case uses substr(1), it drops the envelope's opening brace so that further members
    // can be put in front. White space is trimmed around the signature but refused inside it. The
    // 64 signature bytes encode to 88 characters ending in two equals signs, so cutting at 86
    // removes just the padding.
    const Case cases[] = {
        {"good", signer.envelope(kPayload), true},
        {"members in the other order", "{\"signature\":" + sig + ",\"payload\":" + as_json_string(kPayload) + "}", true},
        {"extra member", "{\"x\":[1,{\"y\":2}]," + signer.envelope(kPayload).substr(1), true},
        {"extra member nested deep", "{\"x\":" + std::string(20, '[') + std::string(20, ']') + "," + signer.envelope(kPayload).substr(1), true},
        {"white space around", " \r\n\t" + signer.envelope(kPayload) + "\n ", true},
        {"array form", "[" + as_json_string(kPayload) + "," + sig + "]", true},
        {"signature padded with white space", with_signature(as_json_string(kPayload), as_json_string(" \n" + signer.signature_b64(kPayload) + "\r\n ")), true},
        {"line break inside the signature", with_signature(as_json_string(kPayload), as_json_string(signer.signature_b64(kPayload).insert(40, "\n"))), false},
        {"flipped payload byte", with_signature(as_json_string(flipped_payload), sig), false},
        {"flipped signature byte", with_signature(as_json_string(kPayload), as_json_string(flipped_sig)), false},
        {"white space added to the payload", with_signature(as_json_string(kPayload + " "), sig), false},
        {"signed by another key", other.envelope(kPayload), false},
        {"payload given twice", "{\"payload\":" + as_json_string(kPayload) + "," + signer.envelope(kPayload).substr(1), false},
        {"signature given twice", "{\"signature\":" + sig + "," + signer.envelope(kPayload).substr(1), false},
        {"trailing text", signer.envelope(kPayload) + "x", false},
        {"a second value after it", signer.envelope(kPayload) + "{}", false},
        {"byte order mark", "\xEF\xBB\xBF" + signer.envelope(kPayload), false},
        {"missing signature", "{\"payload\":" + as_json_string(kPayload) + "}", false},
        {"payload not a string", with_signature("{}", sig), false},
        {"signature not a string", with_signature(as_json_string(kPayload), "1"), false},
        {"array of three", "[" + as_json_string(kPayload) + "," + sig + ",1]", false},
        {"array of one", "[" + as_json_string(kPayload) + "]", false},
        {"signature of 63 bytes", with_signature(as_json_string(kPayload), as_json_string(short_sig)), false},
        {"signature unpadded", with_signature(as_json_string(kPayload), as_json_string(signer.signature_b64(kPayload).substr(0, 86))), false},
        {"not JSON", "payload", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        auto payload = signed_envelope::verify(c.envelope, key);
        EXPECT_EQ(payload.has_value(), c.accepted) << c.name;
        if (payload) {
            // The caller gets the signed text itself, byte for byte, with the envelope's escaping
            // removed.
            EXPECT_EQ(*payload, kPayload) << c.name;
        }
    }
}

TEST(SignedEnvelope, EscapedPayloadVerifiesAgainstItsUnescapedText) {
    TestSigner signer;
    const std::string payload = "{\"t\":\"quote \\\" slash / \xC3\xA9\"}";
    // The same text with its characters written as JSON escapes inside the envelope.
    std::string escaped = R"({"payload":"{\"t\":\"quote \\\" slash \/ \u00e9\"}","signature":)" + as_json_string(signer.signature_b64(payload)) + "}";
    EXPECT_EQ(signed_envelope::verify(escaped, *announcements::ed25519_key_from_pem(signer.pem())), payload);
}

TEST(SignedEnvelope, PemKeysReadTheLastThirtyTwoBytes) {
    TestSigner signer;
    const std::string pem = signer.pem();
    // The offsets below depend on this layout: 26 characters of opening marker and two of line end
    // make 28, then come 60 characters of base64. Those decode to 44 bytes, a 12-byte prefix
    // followed by the 32-byte key.
    ASSERT_EQ(pem.size(), 116u);
    EXPECT_EQ(announcements::ed25519_key_from_pem(pem), signer.public_key());
    // No closing marker, LF line ends, no line end at all after the body.
    const std::string body = pem.substr(28, 60);
    EXPECT_EQ(announcements::ed25519_key_from_pem("-----BEGIN PUBLIC KEY-----\r\n" + body), signer.public_key());
    // The label in the markers is not compared, so X serves as well as PUBLIC KEY.
    EXPECT_EQ(announcements::ed25519_key_from_pem("-----BEGIN X-----\n" + body + "\n-----END X-----\n"), signer.public_key());
    // A body split over lines is joined again; the bare 32 bytes are a key too.
    EXPECT_EQ(announcements::ed25519_key_from_pem(body.substr(0, 30) + "\r\n" + body.substr(30)), signer.public_key());
    std::vector<uint8_t> raw(signer.public_key().begin(), signer.public_key().end());
    EXPECT_EQ(announcements::ed25519_key_from_pem(util::base64::encode(raw)), signer.public_key());

    // With 31 bytes there is no full key to take from the end.
    EXPECT_FALSE(announcements::ed25519_key_from_pem(util::base64::encode(std::string(31, 'k'))));
    // Dropping the last of the 60 characters removes the padding, and the body no longer decodes.
    EXPECT_FALSE(announcements::ed25519_key_from_pem(body.substr(0, 59)));
    // Only line ends are joined; a space at the same place makes the key unreadable.
    EXPECT_FALSE(announcements::ed25519_key_from_pem(body.substr(0, 30) + " " + body.substr(30)));
    EXPECT_FALSE(announcements::ed25519_key_from_pem("\xFF" + body));
    EXPECT_FALSE(announcements::ed25519_key_from_pem(""));
}

TEST(SignedEnvelope, AcceptTriesKeyAThenKeyBOfTheSameKind) {
    TestSigner a, b, foreign;
    const announcements::DocumentKeys keys{a.pem(), b.pem()};
    EXPECT_TRUE(announcements::verify_feed(a.envelope(kPayload), keys));
    EXPECT_TRUE(announcements::verify_feed(b.envelope(kPayload), keys));
    EXPECT_FALSE(announcements::verify_feed(foreign.envelope(kPayload), keys));
    // A key that cannot be read disables the document kind, even for the other key's envelopes.
    EXPECT_FALSE(announcements::verify_feed(a.envelope(kPayload), {a.pem(), "-----BEGIN PUBLIC KEY-----\r\nAAAA\r\n"}));
    // Correctly signed, but not a feed: rejected under both keys.
    EXPECT_FALSE(announcements::verify_feed(a.envelope(R"({"announcements":[{"type":"info"}]})"), keys));
    // The signature is good in this case and the next. Text after the JSON value makes the payload
    // no feed, while white space around it is allowed.
    EXPECT_FALSE(announcements::verify_feed(a.envelope(R"({"announcements":[]} x)"), keys));
    EXPECT_TRUE(announcements::verify_feed(a.envelope(" {\"announcements\":[]}\n"), keys));
}

TEST(SignedEnvelope, NeverAcceptsTheOtherDocumentsKey) {
    TestSigner feed_a, feed_b, manifest_a, manifest_b;
    const announcements::DocumentKeys feed_keys{feed_a.pem(), feed_b.pem()};
    const announcements::DocumentKeys manifest_keys{manifest_a.pem(), manifest_b.pem()};
    const std::string manifest = R"({"version":"4.0.1","expires_at":"2030-01-01T00:00:00Z"})";
    // A payload that would read as either document.
    const std::string both = R"({"version":"4.0.1","announcements":[]})";
    // This payload has no expires_at and is accepted, so parsing a signed manifest does not
    // enforce expiry; the update check does that.
    EXPECT_TRUE(updater::parse_signed_manifest(manifest_b.envelope(both), manifest_keys));
    // The same payload was just accepted under a manifest key, so the refusal can only come from
    // the key.
    EXPECT_FALSE(updater::parse_signed_manifest(feed_a.envelope(both), manifest_keys));
    EXPECT_FALSE(updater::parse_signed_manifest(feed_b.envelope(manifest), manifest_keys));
    EXPECT_TRUE(announcements::verify_feed(feed_a.envelope(both), feed_keys));
    EXPECT_FALSE(announcements::verify_feed(manifest_a.envelope(both), feed_keys));
}

TEST(SignedEnvelope, EveryRandomSingleByteTamperingIsRejected) {
    TestSigner a, b;
    const announcements::DocumentKeys keys{a.pem(), b.pem()};
    const std::string feed = a.envelope(kPayload);
    // The feed is signed with the first key and the manifest with the second, so the tampering
    // runs against both positions of the pair.
    const std::string manifest = b.envelope(
        R"({"version":"4.0.1","mandatory":false,"url":"https://dl.example/q.exe","notes_i18n":{"en":"Fixes"},"expires_at":"2030-01-01T00:00:00Z"})");
    ASSERT_TRUE(announcements::verify_feed(feed, keys));
    ASSERT_TRUE(updater::parse_signed_manifest(manifest, keys));

    // A fixed seed makes a failing run repeatable with the same standard library.
    std::mt19937 rng(20261213);
    int accepted = 0;
    for (int i = 0; i < 1000; ++i) {
        const bool is_feed = i % 2 == 0;
        std::string t = is_feed ? feed : manifest;
        // The position may fall anywhere in the envelope: braces and member names as well as
        // payload and signature.
        const size_t pos = std::uniform_int_distribution<size_t>(0, t.size() - 1)(rng);
        const char old = t[pos];
        // Draws again until the byte differs, because an unchanged envelope would rightly be
        // accepted.
        do {
            t[pos] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
        } while (t[pos] == old);
        const bool ok = is_feed ? announcements::verify_feed(t, keys).has_value()
                                : updater::parse_signed_manifest(t, keys).has_value();
        if (ok) {
            ++accepted;
            // Does not stop the loop, so one run reports each accepted change.
            ADD_FAILURE() << "accepted after byte " << pos << " changed: " << t;
        }
    }
    EXPECT_EQ(accepted, 0);
}

}  // namespace
