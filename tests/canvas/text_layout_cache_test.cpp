// Text box layouts kept between frames: reused while nothing they depend on changes, made again
// (and then equal to a fresh layout) as soon as anything does.

#include "canvas/text_layout_cache.hpp"

#include <gtest/gtest.h>

#include "fake_metrics.hpp"
#include "sample_boxes.hpp"

namespace canvas {
namespace {

using elements::TextBox;
using testing::box_with;
using testing::span_to;

// Metrics whose faces can be swapped for wider ones, as when the embedded fonts arrive.
class SwappableMetrics final : public GlyphMetrics {
public:
    [[nodiscard]] FaceMetrics face_metrics(FaceId face) const override { return base_.face_metrics(face); }
    [[nodiscard]] float advance(FaceId face, char32_t c) const override { return base_.advance(face, c) * scale_; }
    [[nodiscard]] uint64_t generation() const override { return generation_; }
    void widen() {
        scale_ = 2.0f;
        ++generation_;
    }

private:
    testing::FakeMetrics base_;
    float scale_ = 1.0f;
    uint64_t generation_ = 1;
};

void expect_same(const TextLayout& a, const TextLayout& b) {
    EXPECT_EQ(a.job.text, b.job.text);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    ASSERT_EQ(a.rows.size(), b.rows.size());
    ASSERT_EQ(a.glyphs.size(), b.glyphs.size());
    for (size_t i = 0; i < a.glyphs.size(); ++i) {
        EXPECT_EQ(a.glyphs[i].x, b.glyphs[i].x);
        EXPECT_EQ(a.glyphs[i].section, b.glyphs[i].section);
    }
    ASSERT_EQ(a.job.sections.size(), b.job.sections.size());
    for (size_t i = 0; i < a.job.sections.size(); ++i) {
        EXPECT_EQ(a.job.sections[i].color, b.job.sections[i].color);
        EXPECT_EQ(a.job.sections[i].face, b.job.sections[i].face);
    }
}

TextBox sample() {
    auto bold = span_to(5);
    bold.bold = true;
    return box_with("Hello wide world of pistons", 20, 120, {bold, span_to(27)});
}

TEST(TextLayoutCache, ReusesTheLayoutUntilAnInputChanges) {
    using Edit = void (*)(TextBox&);
    const std::vector<std::pair<const char*, Edit>> edits = {
        {"text", [](TextBox& b) { b.text = "Hello wide world of valves!"; }},
        {"span", [](TextBox& b) { b.spans[0].italic = true; }},
        {"span colour", [](TextBox& b) { b.spans[1].color = util::Rgba8{1, 2, 3, 255}; }},
        {"width", [](TextBox& b) { b.line_width = 60; }},
        {"size", [](TextBox& b) { b.font_size = 30; }},
        {"colour", [](TextBox& b) { b.font_color = {200, 0, 0, 255}; }},
        {"family", [](TextBox& b) { b.font_family = elements::FontFamily::Monospace; }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        const testing::FakeMetrics metrics;
        TextLayoutCache cache;
        TextBox box = sample();
        expect_same(cache.layout(0, box, metrics), layout_text_box(box, metrics));
        // What the layout does not read may change freely.
        box.x += 40;
        box.cursor = 3;
        box.highlighted = true;
        box.layout_height = 99.0f;
        (void)cache.layout(0, box, metrics);
        EXPECT_EQ(cache.layouts_made(), 1u);

        edit(box);
        expect_same(cache.layout(0, box, metrics), layout_text_box(box, metrics));
        EXPECT_EQ(cache.layouts_made(), 2u);
        (void)cache.layout(0, box, metrics);
        EXPECT_EQ(cache.layouts_made(), 2u);
    }
}

TEST(TextLayoutCache, NewFacesLayEveryBoxOutAgain) {
    SwappableMetrics metrics;
    TextLayoutCache cache;
    const TextBox box = sample();
    const size_t narrow_rows = cache.layout(0, box, metrics).rows.size();
    metrics.widen();
    const TextLayout& wide = cache.layout(0, box, metrics);
    expect_same(wide, layout_text_box(box, metrics));
    EXPECT_GT(wide.rows.size(), narrow_rows);
    EXPECT_EQ(cache.layouts_made(), 2u);
}

// Slots follow positions in the list: a box removed from the middle makes the boxes after it
// mismatch their slots once, and trimming forgets the slots past the end.
TEST(TextLayoutCache, SlotsFollowTheListAndTrimForgetsTheEnd) {
    const testing::FakeMetrics metrics;
    TextLayoutCache cache;
    std::vector<TextBox> boxes = {box_with("one"), box_with("two"), box_with("three")};
    for (size_t i = 0; i < boxes.size(); ++i) (void)cache.layout(i, boxes[i], metrics);
    boxes.erase(boxes.begin());
    for (size_t i = 0; i < boxes.size(); ++i) {
        expect_same(cache.layout(i, boxes[i], metrics), layout_text_box(boxes[i], metrics));
    }
    cache.trim(boxes.size());
    EXPECT_EQ(cache.layouts_made(), 5u);
    boxes.push_back(box_with("three"));  // the old third slot is gone, not reused
    (void)cache.layout(2, boxes[2], metrics);
    EXPECT_EQ(cache.layouts_made(), 6u);
}

}  // namespace
}  // namespace canvas
