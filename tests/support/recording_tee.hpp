/*
 * Each drawing or clip call goes first to the screen painter the tee owns, then with the same
 * arguments to a recorder that lives in the caller's LastPaint. Constructing a tee starts that
 * record afresh, and the record stays readable after the tee is gone.
 */
#pragma once
// A canvas painter that paints through the painter the application would use and records the
// same calls, in screen points, as the record of the frame painted last.

#include <memory>
#include <optional>
#include <span>

#include "canvas/recording_painter.hpp"

namespace test_support {

// Owned by the test and must outlive the tee that writes to it. The record is empty until a first
// tee is constructed.
struct LastPaint {
    canvas::CanvasTransform transform;
    std::optional<canvas::RecordingPainter> record;
};

class RecordingTee final : public canvas::CanvasPainter {
public:
    // emplace destroys the record of an earlier tee over the same LastPaint, so that tee must not
    // paint any more once this one exists.
    RecordingTee(std::unique_ptr<canvas::CanvasPainter> screen, canvas::CanvasTransform t, LastPaint& out)
        : screen_(std::move(screen)), record_(out.record.emplace(t)) {
        out.transform = t;
    }

    void push_clip(const canvas::Rect& r) override { screen_->push_clip(r), record_.push_clip(r); }
    void pop_clip() override { screen_->pop_clip(), record_.pop_clip(); }
    // Answered by the screen painter alone, so code that asks for the clip gets the answer it
    // would get without recording.
    [[nodiscard]] canvas::Rect clip_rect() const override { return screen_->clip_rect(); }
    void line(canvas::Vec2 a, canvas::Vec2 b, float width, canvas::Rgba8 c) override {
        screen_->line(a, b, width, c), record_.line(a, b, width, c);
    }
    void polyline(std::span<const canvas::Vec2> p, bool closed, float width, canvas::Rgba8 c) override {
        screen_->polyline(p, closed, width, c), record_.polyline(p, closed, width, c);
    }
    void rect_filled(const canvas::Rect& r, float rounding, canvas::Rgba8 c) override {
        screen_->rect_filled(r, rounding, c), record_.rect_filled(r, rounding, c);
    }
    void rect_stroke(const canvas::Rect& r, float rounding, float width, canvas::Rgba8 c) override {
        screen_->rect_stroke(r, rounding, width, c), record_.rect_stroke(r, rounding, width, c);
    }
    void polygon_filled(std::span<const canvas::Vec2> p, canvas::Rgba8 c) override {
        screen_->polygon_filled(p, c), record_.polygon_filled(p, c);
    }
    void circle_stroke(canvas::Vec2 centre, float radius, float width, canvas::Rgba8 c) override {
        screen_->circle_stroke(centre, radius, width, c), record_.circle_stroke(centre, radius, width, c);
    }
    void image(const resources::TextureHandle& t, const canvas::Rect& r, canvas::Rgba8 tint) override {
        screen_->image(t, r, tint), record_.image(t, r, tint);
    }
    void text(const canvas::TextPiece& piece) override { screen_->text(piece), record_.text(piece); }

private:
    std::unique_ptr<canvas::CanvasPainter> screen_;
    // Refers into the optional in LastPaint; resetting or refilling that optional while the tee
    // still paints leaves this dangling.
    canvas::RecordingPainter& record_;
};

}  // namespace test_support
