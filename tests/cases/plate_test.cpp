#include <gtest/gtest.h>

#include "cases/plate.hpp"
#include "cases/text_trim.hpp"

namespace {

TEST(Plate, Normalisation) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"abc-1d23", "ABC1D23"},
        {" ABC 1D23 ", "ABC1D23"},
        {"", ""},
        {"--", ""},
        {"\xc3\x87\xc3\x83", ""},                    // ÇÃ
        {"\xc3\xa7\xc3\xa3o1", "O1"},                // ção1: non-ASCII letters dropped, not mapped
        {"\xef\xbc\xa1\xef\xbc\x91" "B2", "B2"},     // full-width A and 1 dropped
        {"a.b\tc\x01" "9", "ABC9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cases::normalize_plate(c.in), c.out) << c.in;
        EXPECT_EQ(cases::normalize_plate(cases::normalize_plate(c.in)), c.out);
    }
}

TEST(Plate, TrimUnicodeWhiteSpace) {
    EXPECT_EQ(cases::trim_white_space(" \t\n abc 1 \r"), "abc 1");
    EXPECT_EQ(cases::trim_white_space("\xc2\xa0\xe3\x80\x80x\xe2\x80\x8a"), "x");  // NBSP, ideographic, hair space
    EXPECT_EQ(cases::trim_white_space("\xe2\x80\x8b" "x"), "\xe2\x80\x8b" "x");     // zero-width space is not white space
    EXPECT_EQ(cases::trim_white_space(" \xc2\x85 "), "");
}

}  // namespace
