/*
 * Decodes, checks and re-encodes UTF-8, and converts between byte offsets and character indices.
 * decode_one is the strict parser: valid_up_to and decode_lossy walk the text with it and advance
 * by the length it returns, which is at least 1, so their loops end. The counting and boundary
 * functions only ask whether a byte is a continuation byte, so they accept invalid text without
 * decoding it.
 */
#include "util/utf8.hpp"

#include <cstdint>

namespace util::utf8 {
namespace {

bool is_continuation(char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; }

}  // namespace

Decoded decode_one(std::string_view text, size_t pos) {
    // Read without a bounds check, so pos must be below text.size().
    const uint8_t b0 = static_cast<uint8_t>(text[pos]);
    if (b0 < 0x80) return {b0, 1, true};

    // The well-formed sequences: only the second byte's range depends on the lead byte.
    size_t need = 0;
    char32_t cp = 0;
    uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // no overlong forms
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return {kReplacement, 1, false};  // continuation byte, C0, C1 or F5..FF
    }

    size_t i = pos + 1;
    for (size_t k = 0; k < need; ++k, ++i) {
        // Text that ends early consumes what is there: a final E2 82 gives length 2.
        if (i >= text.size()) return {kReplacement, i - pos, false};
        const uint8_t b = static_cast<uint8_t>(text[i]);
        // The offending byte is not counted, so the next call starts on it: E2 82 41 gives length
        // 2, and 41 is then decoded as a letter.
        if (b < lo || b > hi) return {kReplacement, i - pos, false};
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
        // The narrowed range holds for the second byte only.
        lo = 0x80;
        hi = 0xBF;
    }
    return {cp, need + 1, true};
}

size_t valid_up_to(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        const Decoded d = decode_one(text, pos);
        if (!d.valid) break;
        pos += d.length;
    }
    return pos;
}

bool is_valid(std::string_view text) { return valid_up_to(text) == text.size(); }

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        const Decoded d = decode_one(bytes, pos);
        if (d.valid) out.append(bytes.substr(pos, d.length));
        else append(out, kReplacement);
        pos += d.length;
    }
    return out;
}

void append(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string encode(char32_t code_point) {
    std::string out;
    append(out, code_point);
    return out;
}

size_t char_count(std::string_view text) {
    size_t n = 0;
    for (char c : text) n += is_continuation(c) ? 0 : 1;
    return n;
}

size_t char_to_byte(std::string_view text, size_t char_index) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // For C3 A9 61, index 1 passes over A9 and returns offset 2.
        if (is_continuation(text[i])) continue;
        if (seen == char_index) return i;
        ++seen;
    }
    return text.size();
}

size_t byte_to_char(std::string_view text, size_t byte_offset) {
    // Rounding down first keeps a split character out of the count: offset 1 in C3 A9 61 becomes 0
    // and gives index 0, where counting the lone C3 would give 1.
    return char_count(text.substr(0, floor_char_boundary(text, byte_offset)));
}

bool is_char_boundary(std::string_view text, size_t byte_offset) {
    if (byte_offset == 0 || byte_offset == text.size()) return true;
    // Must come before the indexing below, which needs an offset inside the text.
    if (byte_offset > text.size()) return false;
    return !is_continuation(text[byte_offset]);
}

size_t floor_char_boundary(std::string_view text, size_t byte_offset) {
    if (byte_offset >= text.size()) return text.size();
    while (byte_offset > 0 && is_continuation(text[byte_offset])) --byte_offset;
    return byte_offset;
}

size_t ceil_char_boundary(std::string_view text, size_t byte_offset) {
    if (byte_offset >= text.size()) return text.size();
    while (byte_offset < text.size() && is_continuation(text[byte_offset])) ++byte_offset;
    return byte_offset;
}

}  // namespace util::utf8
