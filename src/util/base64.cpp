/*
 * Turns bytes into Base64 text and back with one alphabet string and a reverse table derived from
 * it at compile time, so the two directions cannot disagree. Encoding regroups 24 bits at a time;
 * decoding checks length and padding first, then feeds each character through a small bit
 * accumulator and stops at the first error.
 */
#include "util/base64.hpp"

#include <array>

namespace util::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kInvalid = 0xFF;

constexpr std::array<uint8_t, 256> make_reverse() {
    std::array<uint8_t, 256> t{};
    // Without the fill, characters outside the alphabet would read as 0, the value of 'A'. 0xFF
    // cannot clash with the real values 0 to 63.
    t.fill(kInvalid);
    for (uint8_t i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = i;
    return t;
}
constexpr std::array<uint8_t, 256> kReverse = make_reverse();

}  // namespace

std::string encode(std::span<const uint8_t> bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest == 1) {
        const uint32_t v = uint32_t{bytes[i]} << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string encode(std::string_view bytes) {
    return encode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

Result<std::vector<uint8_t>> decode(std::string_view text) {
    if (text.size() % 4 != 0) return fail("base64: length {} is not a multiple of 4", text.size());
    size_t pad = 0;
    // A non-empty text has at least 4 characters here, so the second last one exists.
    if (!text.empty() && text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
    const size_t data_chars = text.size() - pad;

    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < data_chars; ++i) {
        const uint8_t v = kReverse[static_cast<uint8_t>(text[i])];
        if (v == kInvalid) {
            if (text[i] == '=') return fail("base64: padding at offset {} before the end", i);
            return fail("base64: invalid character at offset {}", i);
        }
        acc = (acc << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
            // Keeps only the bits not yet written. "QQ==" gives 16 and 16: 1040 >> 4 is 65, and
            // 1040 & 15 leaves 0. "QR==" leaves 1 and is rejected below.
            acc &= (1u << bits) - 1;
        }
    }
    // With one "=" the last quantum leaves 2 bits over, with "==" 4 bits; a canonical encoder
    // writes them as zero.
    if (acc != 0) return fail("base64: non-zero trailing bits");
    return out;
}

}  // namespace util::base64
