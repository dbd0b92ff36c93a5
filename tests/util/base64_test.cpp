#include "util/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string as_text(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

TEST(Base64, Rfc4648Vectors) {
    struct Case { const char* plain; const char* encoded; };
    const Case cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::base64::encode(std::string_view(c.plain)), c.encoded);
        auto d = util::base64::decode(c.encoded);
        ASSERT_TRUE(d.has_value()) << c.encoded << ": " << d.error();
        EXPECT_EQ(as_text(*d), c.plain);
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    // All 256 values, in lengths that end in each of the three padding cases.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<uint8_t>(255 - i));
    for (size_t len : {size_t{254}, size_t{255}, size_t{256}}) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(len));
        const std::string text = util::base64::encode(part);
        EXPECT_EQ(text.size() % 4, 0u);
        auto back = util::base64::decode(text);
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(*back, part);
    }
    EXPECT_EQ(util::base64::encode(std::vector<uint8_t>{0xFB, 0xFF, 0xBF}), "+/+/");
}

TEST(Base64, RejectsNonCanonicalOrMalformedText) {
    struct Case { const char* text; const char* error; };
    const Case cases[] = {
        {"Zg", "base64: length 2 is not a multiple of 4"},    // padding missing
        {"Zm9", "base64: length 3 is not a multiple of 4"},
        {"Zg=", "base64: length 3 is not a multiple of 4"},
        {"Zg===", "base64: length 5 is not a multiple of 4"},
        {"Z===", "base64: padding at offset 1 before the end"},
        {"====", "base64: padding at offset 0 before the end"},
        {"Zg==Zm8=", "base64: padding at offset 2 before the end"},  // padding in the middle
        {"Z=g=", "base64: padding at offset 1 before the end"},
        {"Zh==", "base64: non-zero trailing bits"},             // "f" with stray low bits
        {"Zm9=", "base64: non-zero trailing bits"},
        {"Zm 9v", "base64: length 5 is not a multiple of 4"},
        {"Zm9v\nYmFy", "base64: length 9 is not a multiple of 4"},
        {"Zm9 ", "base64: invalid character at offset 3"},
        {"Zm9\n", "base64: invalid character at offset 3"},
        {"Zm-v", "base64: invalid character at offset 2"},      // URL-safe alphabet is not ours
        {"Zm_v", "base64: invalid character at offset 2"},
        {"Zm\x80v", "base64: invalid character at offset 2"},
    };
    for (const auto& c : cases) {
        auto r = util::base64::decode(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
    // A NUL inside the text is an invalid character, not the end of the text.
    auto nul = util::base64::decode(std::string_view("Zm\0v", 4));
    ASSERT_FALSE(nul.has_value());
    EXPECT_EQ(nul.error(), "base64: invalid character at offset 2");
}

}  // namespace
