// The capture action and its second copy against a recording case target and a scripted
// screen: what reaches the save-to-case step, when, and what the status line says.

#include "app/capture/action.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace {

// One call to the save step, reduced to what the tests compare. An empty optional means that
// picture was not handed over.
struct Saved {
    std::optional<uint32_t> screenshot;  // width of each picture, as its tag
    std::optional<uint32_t> background;
    bool from_capture_command;
    // Taken from the screenshot, so it stays 0 when there is none.
    int32_t offset = 0;
};

class RecordingTarget final : public app::CaseCaptureTarget {
public:
    // Tests can change this midway to close the case between the two copies.
    bool open = true;
    std::vector<Saved> saves;
    bool case_open() const override { return open; }
    util::Result<app::SavedCaptureIds> save_to_case(app::CaptureImages images, bool from_capture_command,
                                                    bool include) override {
        EXPECT_TRUE(include);
        Saved s{std::nullopt, std::nullopt, from_capture_command};
        // The comma keeps both assignments under the one if, so neither touches a missing
        // screenshot.
        if (images.screenshot) s.screenshot = images.screenshot->width, s.offset = images.screenshot->offset;
        if (images.background) s.background = images.background->width;
        saves.push_back(s);
        return app::SavedCaptureIds{"c", "k", "m"};
    }
};

// Each grab answers the next scripted width (0: the copy fails) and records the offset asked.
struct Screen {
    // Consumed from the front, one per grab; once the script runs out, further grabs fail just
    // like a 0.
    std::deque<uint32_t> widths;
    std::vector<int32_t> offsets;
    app::CanvasGrab grab() {
        // The callable holds a pointer to this Screen, which must outlive it. Offsets are logged
        // before the width is looked at, so failed copies count as attempts too.
        return [this](int32_t offset) -> std::optional<platform::CapturedImage> {
            offsets.push_back(offset);
            const uint32_t w = widths.empty() ? 0 : widths.front();
            if (!widths.empty()) widths.pop_front();
            if (w == 0) return std::nullopt;
            platform::CapturedImage img;
            img.width = w;
            img.offset = offset;
            return img;
        };
    }
};

TEST(CaptureAction, BothCopiesReachTheCaseTwoFramesLater) {
    RecordingTarget cases;
    // Different widths tell the copies apart: 100 must arrive as the screenshot and 101 as the
    // background.
    Screen screen{{100, 101}};
    std::optional<app::PendingCapture> pending;
    const auto r = app::capture_canvas(cases, pending, screen.grab(), -12, 1.0);
    EXPECT_FALSE(r.open_save_form);
    EXPECT_FALSE(r.status_hint);
    EXPECT_TRUE(pending);
    EXPECT_TRUE(cases.saves.empty()) << "nothing is saved before the second copy";
    // Frame loop: the accepting frame and the next are not due; the third at 1.1 s is.
    EXPECT_FALSE(app::service_pending_capture(cases, pending, screen.grab(), 1.0));
    EXPECT_FALSE(app::service_pending_capture(cases, pending, screen.grab(), 1.05));
    EXPECT_TRUE(cases.saves.empty());
    EXPECT_FALSE(app::service_pending_capture(cases, pending, screen.grab(), 1.1));
    EXPECT_FALSE(pending);
    ASSERT_EQ(cases.saves.size(), 1u);
    EXPECT_EQ(cases.saves[0].screenshot, 100u);
    EXPECT_EQ(cases.saves[0].background, 101u);
    EXPECT_EQ(cases.saves[0].offset, -12);
    EXPECT_EQ(screen.offsets, (std::vector<int32_t>{-12, -12})) << "the second copy keeps the first one's offset";
}

TEST(CaptureAction, FailedCopiesStillSaveTheDiagnostic) {
    {
        RecordingTarget cases;
        // When the first copy fails there is nothing to wait for: the save happens inside
        // capture_canvas, without pictures, and no second copy is scheduled.
        Screen screen{{0}};
        std::optional<app::PendingCapture> pending;
        const auto r = app::capture_canvas(cases, pending, screen.grab(), 0, 1.0);
        EXPECT_EQ(r.status_hint, "capture-image-failed");
        EXPECT_FALSE(pending);
        ASSERT_EQ(cases.saves.size(), 1u);
        EXPECT_FALSE(cases.saves[0].screenshot);
    }
    {
        RecordingTarget cases;
        Screen screen{{100, 0}};
        std::optional<app::PendingCapture> pending;
        (void)app::capture_canvas(cases, pending, screen.grab(), 0, 1.0);
        // At 1.2 the clock is already past the 1.1 that was enough in the test above, yet this is
        // only the second call, so elapsed time alone does not make the copy due.
        for (double t : {1.0, 1.2}) EXPECT_FALSE(app::service_pending_capture(cases, pending, screen.grab(), t));
        EXPECT_EQ(app::service_pending_capture(cases, pending, screen.grab(), 1.3), "capture-image-failed");
        ASSERT_EQ(cases.saves.size(), 1u);
        EXPECT_FALSE(cases.saves[0].screenshot) << "the first copy is dropped with the failed second";
        EXPECT_FALSE(cases.saves[0].background);
    }
}

TEST(CaptureAction, NoCaseOpensTheFormOrDropsSilently) {
    // A target without a case: the capture asks for the save form before touching the screen, and
    // saving to it directly returns an error.
    auto none = app::no_case_open();
    Screen screen{{100}};
    std::optional<app::PendingCapture> pending;
    const auto r = app::capture_canvas(*none, pending, screen.grab(), 0, 1.0);
    EXPECT_TRUE(r.open_save_form);
    EXPECT_TRUE(screen.offsets.empty()) << "nothing is copied";
    EXPECT_FALSE(none->save_to_case({}, true, true));

    RecordingTarget cases;
    Screen two{{100, 101}};
    (void)app::capture_canvas(cases, pending, two.grab(), 0, 1.0);
    cases.open = false;  // the case was closed between the copies
    // The third call finds the case closed and clears the pending capture without saving it or
    // returning a message.
    for (double t : {1.0, 1.2, 1.3}) EXPECT_FALSE(app::service_pending_capture(cases, pending, two.grab(), t));
    EXPECT_FALSE(pending);
    EXPECT_TRUE(cases.saves.empty());
}

TEST(CaptureAction, ACaptureOverAPendingOneSavesTheEarlierFirst) {
    RecordingTarget cases;
    Screen screen{{100, 200}};
    std::optional<app::PendingCapture> pending;
    (void)app::capture_canvas(cases, pending, screen.grab(), 0, 1.0);
    (void)app::capture_canvas(cases, pending, screen.grab(), 0, 1.01);
    // The second command comes before any service call, so the first capture is saved at once with
    // its screenshot and no background. Had the 200 been used as its missing second copy, the
    // background would be set.
    ASSERT_EQ(cases.saves.size(), 1u);
    EXPECT_EQ(cases.saves[0].screenshot, 100u);
    EXPECT_FALSE(cases.saves[0].background);
    // The newer picture now waits for its own second copy.
    EXPECT_EQ(pending->image.width, 200u);
}

}  // namespace
