/*
 * Paints whole canvas scenes into a recording painter and checks which commands come out, where
 * and in what order. The tests change the fixture's drawing, scene inputs or the settings, then
 * call scene(), which hands them to paint_canvas_scene together with fake metrics and logo
 * services. The logo caches belong to the fixture, so they live on between scenes of one test. The
 * settings store is shared between tests and is put back to its defaults around them.
 */
#include "canvas/paint_canvas.hpp"

#include <gtest/gtest.h>

#include "canvas/recording_painter.hpp"
#include "fake_logo_services.hpp"
#include "fake_metrics.hpp"
#include "sample_boxes.hpp"
#include "settings/store.hpp"

namespace canvas {
namespace {

using elements::DrawingState;

const testing::FakeMetrics kMetrics;

class PaintCanvasTest : public ::testing::Test {
protected:
    // The reset happens on both sides: a user name or logo written by one test would otherwise
    // show up as an extra mark in the next.
    void SetUp() override { settings::store().replace(settings::Settings::defaults()); }
    void TearDown() override { settings::store().replace(settings::Settings::defaults()); }

    // The parameter hides the member of the same name, but the drawing, paint inputs and caches
    // are the fixture's own, so what one call changes there is seen by the next. The result is
    // empty when the overlay was not painted.
    std::optional<CanvasPaintResult> scene(RecordingPainter& p, const SceneInputs& in) {
        PaintContext ctx{p, kMetrics};
        return paint_canvas_scene(ctx, drawing, in, inputs, {company, app, services});
    }

    DrawingState drawing = DrawingState::empty();
    PaintInputs inputs;
    CompanyLogoCache company;
    AppLogoCache app;
    testing::FakeLogoServices fake;
    // Must stay below the fake: members are initialised in declaration order, and this one is
    // built from it.
    LogoServices services = fake.services();
    // An 800 × 600 canvas at the origin, without a backdrop and with the three flags off; the
    // expected rects below are worked out from this size.
    SceneInputs in{{{0, 0}, {800, 600}}, {}, std::nullopt, false, false, false};
};

resources::TextureHandle texture(uint32_t w, uint32_t h) { return resources::TextureHandle(77, w, h, "backdrop", {}); }

TEST_F(PaintCanvasTest, EmptyDrawingPaintsOnlyTheMarks) {
    RecordingPainter p;
    auto result = scene(p, in);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->app_logo);
    EXPECT_FALSE(result->company_logo);
    EXPECT_FALSE(result->user_name);
    // The single image is the app logo, since neither a backdrop nor a company logo is set.
    EXPECT_EQ(p.all<PaintedImage>().size(), 1u);
    EXPECT_TRUE(p.all<PaintedLine>().empty());
    EXPECT_TRUE(p.all<PaintedText>().empty());

    settings::update([](settings::Settings& s) {
        s.user_name = "Oficina";
        s.logo_base64 = testing::fake_logo_text(20, 10);
    });
    RecordingPainter q;
    // Runs on the caches the first scene already used, so a logo that was absent then must still
    // be picked up after the settings change.
    result = scene(q, in);
    EXPECT_TRUE(result->company_logo);
    EXPECT_TRUE(result->user_name);
    EXPECT_EQ(q.texts(), (std::vector<std::string>{"Oficina"}));
}

TEST_F(PaintCanvasTest, BackdropIsFittedNeverEnlargedAndCentred) {
    struct Case {
        uint32_t w, h;
        Rect rect;
    };
    // At 400 × 300 the margins are (800 − 400) / 2 = 200 and (600 − 300) / 2 = 150. At 1600 × 600
    // the width decides: scale 0.5 gives 800 × 300, with 150 left above and below.
    const Case cases[] = {
        {400, 300, {{200, 150}, {600, 450}}},  // smaller: own size, centred
        {1600, 600, {{0, 150}, {800, 450}}},   // larger: shrunk with its aspect ratio
        {0, 300, {{0, 0}, {800, 600}}},        // no size: the canvas rect
    };
    for (const auto& c : cases) {
        in.backdrop = texture(c.w, c.h);
        RecordingPainter p;
        scene(p, in);
        const auto images = p.all<PaintedImage>();
        // The app logo is an image too, so the count may exceed one; the backdrop is painted first
        // and therefore sits at index 0.
        ASSERT_GE(images.size(), 1u);
        EXPECT_EQ(images[0].rect, c.rect) << c.w;
        EXPECT_EQ(images[0].texture, in.backdrop->imgui_id());
        EXPECT_EQ(images[0].tint, (Rgba8{255, 255, 255, 255}));
    }
}

TEST_F(PaintCanvasTest, VideoBackdropAndPendingCapture) {
    in.backdrop = texture(400, 300);
    // Gives the overlay a line to paint, so that the presence of lines tells whether the overlay
    // ran.
    drawing.vertical_marker_zero_degrees = elements::Marker{};

    in.video_background_active = true;
    RecordingPainter video;
    EXPECT_TRUE(scene(video, in));
    // The backdrop is still set but gives way to the video; the overlay is painted as usual.
    for (const auto& img : video.all<PaintedImage>()) EXPECT_NE(img.texture, in.backdrop->imgui_id());
    EXPECT_FALSE(video.all<PaintedLine>().empty());

    in.video_background_active = false;
    in.capture_hides_overlay = true;
    RecordingPainter capture;
    // A pending capture leaves the backdrop alone: no marker line, no app logo, and an empty
    // result.
    EXPECT_FALSE(scene(capture, in));
    ASSERT_EQ(capture.all<PaintedImage>().size(), 1u);
    EXPECT_EQ(capture.all<PaintedImage>()[0].texture, in.backdrop->imgui_id());
    EXPECT_TRUE(capture.all<PaintedLine>().empty());

    in.capture_hides_overlay = false;
    in.overlay_suppressed = true;
    RecordingPainter suppressed;
    EXPECT_FALSE(scene(suppressed, in));
    // Counts commands of any kind, so stray text or clips would fail here as well.
    EXPECT_EQ(suppressed.commands.size(), 1u);
}

TEST_F(PaintCanvasTest, ActiveTransformMapsThroughAndClipsToTheAuthoringRect) {
    drawing.authoring_canvas_rect = std::array<float, 4>{0, 0, 400, 300};
    elements::Marker m;
    m.coordinate = 100;
    drawing.vertical_marker_zero_degrees = m;
    in.transform = {2.0f, {50, 10}};
    in.backdrop = texture(100, 100);
    RecordingPainter p(in.transform);
    scene(p, in);

    const auto clips = p.all<PushedClip>();
    ASSERT_FALSE(clips.empty());
    // Canvas points are scaled, then shifted: (0, 0) goes to (50, 10) and (400, 300) to (400 · 2 +
    // 50, 300 · 2 + 10) = (850, 610).
    EXPECT_EQ(clips[0].rect, (Rect{{50, 10}, {850, 610}}));
    EXPECT_EQ(p.all<PaintedImage>()[0].rect, (Rect{{50, 10}, {850, 610}}));  // stretched over R
    const auto lines = p.all<PaintedLine>();
    ASSERT_EQ(lines.size(), 1u);
    // The marker at 100 lands on 100 · 2 + 50 = 250 and spans the height of the mapped authoring
    // rect.
    EXPECT_EQ(lines[0].a, (Vec2{250, 10}));
    EXPECT_EQ(lines[0].b, (Vec2{250, 610}));
    EXPECT_EQ(lines[0].width, 3.0f);  // 1.5 × 2
    const auto label = p.all<PaintedText>();
    ASSERT_EQ(label.size(), 1u);
    // Label text scales with the transform too: 14 points × 2.
    EXPECT_EQ(label[0].size, 28.0f);

    // Without the authoring rect the canvas rect stays the paint rect.
    drawing.authoring_canvas_rect.reset();
    EXPECT_EQ(canvas_paint_rect(drawing, in), in.canvas_rect);
}

TEST_F(PaintCanvasTest, LayersInOrderAndMeasuredHeights) {
    drawing.vertical_marker_zero_degrees = elements::Marker{};
    elements::Arrow arrow;
    arrow.x2 = 50;
    drawing.arrows.push_back(arrow);
    drawing.text_boxes.push_back(testing::box_with("hi", 20));
    drawing.text_boxes.push_back(testing::box_with("", 30));
    elements::Circle circle;
    circle.width = 30;
    circle.height = 30;
    drawing.circles.push_back(circle);
    drawing.reluctor_wheel_first_tooth = elements::ReluctorWheelMarker{};
    drawing.removal_hint = "x";
    drawing.removal_hint_pos = {400, 400};

    RecordingPainter p;
    scene(p, in);
    // Gives the position of the first match, or the command count when nothing matches.
    auto index_of = [&](auto pred) {
        for (size_t i = 0; i < p.commands.size(); ++i) {
            if (pred(p.commands[i])) return i;
        }
        return p.commands.size();
    };
    const size_t marker = index_of([](const PaintCommand& c) { return std::holds_alternative<PaintedLine>(c); });
    const size_t degree = index_of([](const PaintCommand& c) {
        auto t = std::get_if<PaintedText>(&c);
        return t && t->text == "0°";
    });
    const size_t head = index_of([](const PaintCommand& c) { return std::holds_alternative<PaintedPolygon>(c); });
    const size_t text = index_of([](const PaintCommand& c) {
        auto t = std::get_if<PaintedText>(&c);
        return t && t->text == "hi";
    });
    const size_t ring = index_of([](const PaintCommand& c) { return std::holds_alternative<PaintedCircle>(c); });
    const size_t tooth = index_of([](const PaintCommand& c) {
        auto t = std::get_if<PaintedText>(&c);
        return t && t->text == "1";
    });
    const size_t hint = index_of([](const PaintCommand& c) { return std::holds_alternative<PaintedRectStroke>(c); });
    const size_t logo = index_of([](const PaintCommand& c) { return std::holds_alternative<PaintedImage>(c); });
    EXPECT_LT(marker, degree);
    EXPECT_LT(degree, head);
    EXPECT_LT(head, text);
    EXPECT_LT(text, ring);
    EXPECT_LT(ring, tooth);
    EXPECT_LT(tooth, hint);
    EXPECT_LT(hint, logo);
    // Closes the chain: a missing layer would have the command count as its index, so this bound
    // together with the strict order above proves that each layer was found.
    EXPECT_LT(logo, p.commands.size());

    // Painting writes the measured heights back into the drawing. The 20-point line measures 20 ·
    // 1.25 = 25; the empty box gets its font size, 30, and not a line height of 37.5.
    EXPECT_EQ(drawing.text_boxes[0].layout_height, 25.0f);
    EXPECT_EQ(drawing.text_boxes[1].layout_height, 30.0f);
}

}  // namespace
}  // namespace canvas
