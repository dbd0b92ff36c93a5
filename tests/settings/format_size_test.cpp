/*
 * Checks the text made from a byte count, whose decimal mark follows the locale held in the
 * settings store.
 */
#include "settings/format_size.hpp"

#include <gtest/gtest.h>

#include "settings/store.hpp"

namespace {

TEST(FormatSize, Table) {
    struct Case {
        uint64_t bytes;
        const char* locale;
        const char* text;
    };
    // Megabytes round up, so 1048577 bytes give 2 MB. Gigabytes start at 0.1, between 107374182
    // and 107374183 bytes, and keep one decimal unless it is 0.
    const Case cases[] = {
        {0, "en", "0 MB"},
        {1, "en", "1 MB"},
        {1048576, "en", "1 MB"},
        {1048577, "en", "2 MB"},
        {107374182, "en", "103 MB"},
        {107374182, "pt_BR", "103 MB"},
        {107374183, "en", "0.1 GB"},
        {107374183, "pt_BR", "0,1 GB"},
        {2147483648, "en", "2 GB"},
        {2147483648, "pt_BR", "2 GB"},
        {1610612736, "es", "1,5 GB"},
        {1610612736, "en-GB", "1.5 GB"},
        {5368709120000, "en", "5000 GB"},
        {268435456, "en", "0.2 GB"},   // exactly 0.25: tie to even
        {805306368, "en", "0.8 GB"},   // exactly 0.75: tie to even
        {1610612736, "e", "1,5 GB"},   // one character is not English
        {1610612736, "", "1,5 GB"},
        {18446744073709551615ull, "en", "17179869184 GB"},
    };
    for (const auto& c : cases) {
        settings::update([&](settings::Settings& s) { s.locale = c.locale; });
        EXPECT_EQ(util::format_size(c.bytes), c.text) << c.bytes << " " << c.locale;
    }
    // The store is shared by the whole process, so the last row's locale must not stay behind for
    // other tests.
    settings::update([](settings::Settings& s) { s = settings::Settings::defaults(); });
}

}  // namespace
