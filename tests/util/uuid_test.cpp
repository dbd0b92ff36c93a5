#include "util/uuid.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <string_view>

namespace {

// Eight, four, four, four and twelve lower-case hex digits with hyphens; version digit 4 and a
// variant digit of 8, 9, a or b.
bool has_v4_form(const std::string& id) {
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
}

TEST(Uuid, FixedBytesGiveVersionAndVariantBits) {
    struct Case { uint8_t fill; const char* text; };
    const Case cases[] = {
        {0x00, "00000000-0000-4000-8000-000000000000"},
        {0xFF, "ffffffff-ffff-4fff-bfff-ffffffffffff"},
        {0x5A, "5a5a5a5a-5a5a-4a5a-9a5a-5a5a5a5a5a5a"},
    };
    for (const auto& c : cases) {
        std::array<uint8_t, 16> b{};
        b.fill(c.fill);
        EXPECT_EQ(util::uuid_v4_from_bytes(b), c.text);
    }
    // The checker itself rejects a wrong version, a wrong variant and upper case.
    EXPECT_FALSE(has_v4_form("00000000-0000-3000-8000-000000000000"));
    EXPECT_FALSE(has_v4_form("00000000-0000-4000-c000-000000000000"));
    EXPECT_FALSE(has_v4_form("00000000-0000-4000-8000-00000000000A"));
    std::array<uint8_t, 16> seq{};
    for (size_t i = 0; i < seq.size(); ++i) seq[i] = static_cast<uint8_t>(i * 17);
    EXPECT_EQ(util::uuid_v4_from_bytes(seq), "00112233-4455-4677-8899-aabbccddeeff");
}

TEST(Uuid, RandomIdsHaveTheV4FormAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = util::new_uuid_v4();
        ASSERT_TRUE(has_v4_form(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
