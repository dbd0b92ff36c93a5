#include "util/uuid.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace {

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
    std::array<uint8_t, 16> seq{};
    for (size_t i = 0; i < seq.size(); ++i) seq[i] = static_cast<uint8_t>(i * 17);
    EXPECT_EQ(util::uuid_v4_from_bytes(seq), "00112233-4455-4677-8899-aabbccddeeff");
}

TEST(Uuid, RandomIdsHaveTheV4FormAndDiffer) {
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = util::new_uuid_v4();
        ASSERT_EQ(id.size(), 36u);
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        EXPECT_EQ(id[14], '4');
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
