#include "util/utf8.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

namespace utf8 = util::utf8;

const std::string kFffd = "\xEF\xBF\xBD";

std::string rep(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kFffd;
    return s;
}

TEST(Utf8, LossyDecodeReplacesEachMaximalSubpart) {
    struct Case { std::string in; std::string out; size_t valid_prefix; };
    const Case cases[] = {
        {"", "", 0},
        {"plain ascii", "plain ascii", 11},
        {"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80", "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80", 15},
        {kFffd, kFffd, 3},  // a real U+FFFD is valid text
        // The example of the Unicode standard: a truncated 4-byte sequence, a truncated 3-byte
        // sequence, a lone lead byte and stray continuation bytes.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + rep(3) + "b" + rep(1) + "c" + rep(2) + "d", 1},
        {"\xC0\x80", rep(2), 0},                  // overlong NUL: C0 is never a lead byte
        {"\xE0\x80\x80", rep(3), 0},              // overlong 3-byte form
        {"\xE0\x9F\xBF", rep(3), 0},
        {"\xF0\x8F\xBF\xBF", rep(4), 0},          // overlong 4-byte form
        {"\xED\xA0\x80", rep(3), 0},              // surrogate D800
        {"\xED\x9F\xBF", "\xED\x9F\xBF", 3},      // U+D7FF, just below the surrogates
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 4},  // U+10FFFF
        {"\xF4\x90\x80\x80", rep(4), 0},          // above U+10FFFF
        {"\xF5\x80", rep(2), 0},
        {"\xFF\xFE", rep(2), 0},
        {"ab\xE2\x82", "ab" + rep(1), 2},          // truncated at the end: one replacement
        {"\xF0\x9F\x98", rep(1), 0},
        {"\xE2\x82x", rep(1) + "x", 0},            // the byte that breaks a sequence starts anew
        {"\xE2\xE2\x82\xAC", rep(1) + "\xE2\x82\xAC", 0},
        {std::string("a\0b", 3), std::string("a\0b", 3), 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::decode_lossy(c.in), c.out) << testing::PrintToString(c.in);
        EXPECT_EQ(utf8::valid_up_to(c.in), c.valid_prefix) << testing::PrintToString(c.in);
        EXPECT_EQ(utf8::is_valid(c.in), c.valid_prefix == c.in.size());
    }
}

TEST(Utf8, LossyDecodeAlwaysGivesValidText) {
    std::mt19937 rng(1234);
    // Bytes drawn mostly from the interesting ranges, so that near-valid sequences are common.
    const unsigned char pool[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF,
                                  0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    for (int n = 0; n < 2000; ++n) {
        std::string s;
        const size_t len = rng() % 12;
        for (size_t i = 0; i < len; ++i) s += static_cast<char>(pool[rng() % sizeof pool]);
        const std::string out = utf8::decode_lossy(s);
        ASSERT_TRUE(utf8::is_valid(out)) << testing::PrintToString(s);
        if (utf8::is_valid(s)) {
            EXPECT_EQ(out, s);
        }
    }
}

TEST(Utf8, EncodeCodePoints) {
    struct Case { char32_t cp; std::string bytes; };
    const Case cases[] = {
        {0x00, std::string(1, '\0')}, {0x41, "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"}, {0x20AC, "\xE2\x82\xAC"}, {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"}, {0x1F600, "\xF0\x9F\x98\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, kFffd}, {0xDFFF, kFffd}, {0x110000, kFffd}, {0xFFFFFFFF, kFffd},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::encode(c.cp), c.bytes) << std::hex << static_cast<uint32_t>(c.cp);
        const auto d = utf8::decode_one(c.bytes, 0);
        EXPECT_TRUE(d.valid);
        EXPECT_EQ(d.length, c.bytes.size());
        if (c.bytes != kFffd) {
            EXPECT_EQ(d.code_point, c.cp);
        }
    }
}

TEST(Utf8, CharAndByteOffsets) {
    // "héllo": five characters in six bytes; é is bytes 1..2.
    const std::string text = "h\xC3\xA9llo";
    EXPECT_EQ(utf8::char_count(text), 5u);
    struct ToByte { size_t chr, byte; };
    for (const auto& c : {ToByte{0, 0}, ToByte{1, 1}, ToByte{2, 3}, ToByte{4, 5}, ToByte{5, 6}, ToByte{99, 6}}) {
        EXPECT_EQ(utf8::char_to_byte(text, c.chr), c.byte) << c.chr;
    }
    struct ToChar { size_t byte, chr; };
    for (const auto& c : {ToChar{0, 0}, ToChar{1, 1}, ToChar{2, 1}, ToChar{3, 2}, ToChar{6, 5}, ToChar{99, 5}}) {
        EXPECT_EQ(utf8::byte_to_char(text, c.byte), c.chr) << c.byte;
    }
    EXPECT_EQ(utf8::char_to_byte("", 0), 0u);
    EXPECT_EQ(utf8::byte_to_char("", 3), 0u);
}

TEST(Utf8, CharBoundaries) {
    // a (0), € (1..3), b (4), 😀 (5..8); length 9.
    const std::string text = "a\xE2\x82\xAC" "b\xF0\x9F\x98\x80";
    struct Case { size_t at, floor, ceil; bool boundary; };
    const Case cases[] = {
        {0, 0, 0, true}, {1, 1, 1, true}, {2, 1, 4, false}, {3, 1, 4, false}, {4, 4, 4, true},
        {5, 5, 5, true}, {6, 5, 9, false}, {8, 5, 9, false}, {9, 9, 9, true}, {10, 9, 9, false},
        {1000, 9, 9, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::floor_char_boundary(text, c.at), c.floor) << c.at;
        EXPECT_EQ(utf8::ceil_char_boundary(text, c.at), c.ceil) << c.at;
        EXPECT_EQ(utf8::is_char_boundary(text, c.at), c.boundary) << c.at;
    }
    // Stray continuation bytes at the start or end stay in bounds.
    EXPECT_EQ(utf8::floor_char_boundary("\x80\x80" "a", 1), 0u);
    EXPECT_EQ(utf8::ceil_char_boundary("a\x80\x80", 1), 3u);
}

}  // namespace
