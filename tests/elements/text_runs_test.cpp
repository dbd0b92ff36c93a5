/*
 * Checks how text_runs cuts a box's text into byte ranges and gives each range its style. A span
 * stores only its end, and its start is where the previous run stopped, so the order of spans
 * matters. The first test feeds in ends that are out of range, out of order or inside a character;
 * the second checks which style values come from the span and which from the box.
 */
#include "elements/text_runs.hpp"

#include <gtest/gtest.h>

namespace elements {
namespace {

// "héllo wörld": é and ö take two bytes each; 13 bytes in all.
const std::string kText = "h\xC3\xA9llo w\xC3\xB6rld";

TextBox base_box(std::string text) {
    TextBox b;
    b.text = std::move(text);
    b.font_size = 20;
    b.font_color = util::Rgba8{10, 20, 30, 255};
    b.font_family = FontFamily::LiberationSans;
    return b;
}

TextSpan span_to(uint32_t end) {
    TextSpan s;
    s.end = end;
    return s;
}

struct Range {
    size_t begin;
    size_t end;
    bool operator==(const Range&) const = default;
};

std::vector<Range> ranges_of(const std::vector<TextRun>& runs) {
    std::vector<Range> out;
    for (const auto& r : runs) out.push_back({r.begin, r.end});
    return out;
}

TEST(TextRuns, ClampSpansFromOutsideToSafeRanges) {
    struct Case {
        const char* what;
        std::vector<uint32_t> ends;
        std::vector<Range> expected;
    };
    // In kText é fills bytes 1 and 2 and ö bytes 8 and 9, so ends 2 and 9 move back to 1 and 8.
    // With ends 5, 3, 5, 13 the second and third do not pass byte 5 and add nothing, leaving 0 to
    // 5 and 5 to 13.
    const Case cases[] = {
        {"well-formed", {1, 3, 13}, {{0, 1}, {1, 3}, {3, 13}}},
        {"end past the text", {4, 1000}, {{0, 4}, {4, 13}}},
        {"end inside a character moves back to its start", {2, 9, 13}, {{0, 1}, {1, 8}, {8, 13}}},
        {"decreasing ends yield no run", {5, 3, 5, 13}, {{0, 5}, {5, 13}}},
        {"a zero first end yields no run", {0, 13}, {{0, 13}}},
        {"inside the first character of the text", {2}, {{0, 1}, {1, 13}}},
        {"text after the last end is drawn plainly", {4}, {{0, 4}, {4, 13}}},
        {"every end beyond", {4294967295u, 4294967295u}, {{0, 13}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextBox b = base_box(kText);
        for (uint32_t e : c.ends) b.spans.push_back(span_to(e));
        const auto runs = text_runs(b);
        EXPECT_EQ(ranges_of(runs), c.expected);
        for (const auto& r : runs) {
            // Every run starts and ends on a character boundary.
            EXPECT_NE(static_cast<unsigned char>(kText[r.begin]) & 0xC0, 0x80);
            // A run that ends at byte 13 stops at the end of the text, where no character follows
            // to be checked.
            if (r.end < kText.size()) {
                EXPECT_NE(static_cast<unsigned char>(kText[r.end]) & 0xC0, 0x80);
            }
        }
    }
}

TEST(TextRuns, ResolveStyleAgainstTheBox) {
    TextBox b = base_box(kText);
    EXPECT_EQ(ranges_of(text_runs(b)), (std::vector<Range>{{0, 13}}));
    EXPECT_TRUE(text_runs(base_box("")).empty());

    TextSpan italic = span_to(6);
    italic.italic = true;
    italic.font_family = FontFamily::NotoSerif;
    TextSpan sized = span_to(13);
    // Replaces the box's size of 20 for bytes 6 to 13 only; the first run sets no size and keeps
    // 20.
    sized.font_size = 40;
    sized.underline = true;
    b.spans = {italic, sized};
    const auto runs = text_runs(b);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].family, FontFamily::NotoSerif);
    EXPECT_TRUE(runs[0].slanted);  // NotoSerif draws italic with a font and slants it as well
    EXPECT_EQ(runs[0].font_size, 20);
    EXPECT_EQ(runs[0].color, b.font_color);
    EXPECT_EQ(runs[1].family, FontFamily::LiberationSans);
    EXPECT_EQ(runs[1].font_size, 40);
    EXPECT_TRUE(runs[1].underline);
    EXPECT_FALSE(runs[1].slanted);

    // An absent span colour follows the box's colour.
    b.font_color = util::Rgba8{1, 1, 1, 1};
    EXPECT_EQ(text_runs(b)[0].color, (util::Rgba8{1, 1, 1, 1}));
}

}  // namespace
}  // namespace elements
