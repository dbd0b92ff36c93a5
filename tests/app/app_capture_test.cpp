// The screen actions in the application's frame, with a scripted screen and case target: when
// the capture command and the save-screen command run relative to the frame that asked, what
// the capture does to the canvas while its second copy waits, and where the requests go when
// no storage mode or no case is there yet.

#include "app/app.hpp"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string_view>

#include "frame_driver.hpp"
#include "i18n/messages.hpp"
#include "support/deadline.hpp"
#include "support/recording_tee.hpp"
#include "ui/settings_sandbox.hpp"

namespace app {
namespace {

class KeepingTarget final : public CaseCaptureTarget {
public:
    bool open = true;
    std::vector<CaptureImages> saved;
    bool case_open() const override { return open; }
    util::Result<SavedCaptureIds> save_to_case(CaptureImages images, bool, bool) override {
        saved.push_back(std::move(images));
        return SavedCaptureIds{"case", "capture", "background"};
    }
};

// A screen whose copies are 4 × 2 pictures; counts the copies taken.
struct Screen {
    int copies = 0;
    CanvasGrab grab() {
        return [this](int32_t offset) -> std::optional<platform::CapturedImage> {
            ++copies;
            platform::CapturedImage img;
            img.width = 4;
            img.height = 2;
            img.rgba.assign(4 * 2 * 4, 255);
            img.offset = offset;
            return img;
        };
    }
};

class AppCapture : public ::testing::Test, protected AppDriver {
protected:
    void SetUp() override {
        i18n::messages::set_locale("en");
        settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::LocalOnly; });
        app.capture.cases = target;
        app.capture.grab = screen.grab();
    }

    ui_testing::SettingsSandbox sandbox;
    std::shared_ptr<KeepingTarget> target = std::make_shared<KeepingTarget>();
    Screen screen;
};

// Runs frames until `ran` holds, at most 40; the number of frames after the asking one.
template <class Ran>
int frames_until(AppDriver& d, Ran ran) {
    for (int n = 0; n < 40; ++n) {
        d.frame();
        if (ran()) return n;
    }
    return -1;
}

TEST_F(AppCapture, DeferredScreenActionsWaitThreeFramesAndTheirDelay) {
    enum class Action { Capture, SaveScreen };
    struct Case {
        const char* name;
        Action action;
        bool strip_shown;
        double step;  // seconds between frames
        int runs_after;
    };
    const Case cases[] = {
        {"capture at once", Action::Capture, false, 0.025, 0},
        {"capture, fast frames: 0.18 s", Action::Capture, true, 0.025, 8},
        {"capture, slow frames: 3 frames", Action::Capture, true, 0.5, 3},
        {"save-screen, nothing in the way: still 0.22 s", Action::SaveScreen, false, 0.025, 9},
        {"save-screen, fast frames: 0.22 s", Action::SaveScreen, true, 0.025, 9},
        {"save-screen, slow frames: 3 frames", Action::SaveScreen, true, 0.5, 3},
    };
    const std::string position_unknown = i18n::messages::tr("screenshot-window-position-unknown");
    for (const Case& c : cases) {
        AppDriver d;
        Screen s;
        d.app.capture.cases = target;
        d.app.capture.grab = s.grab();
        d.step = c.step;
        if (c.strip_shown) {  // an open case with a capture: the strip is laid out
            d.app.case_state.current_case.emplace();
            d.app.case_state.current_case->case_uuid = "case";
            d.app.case_state.current_case->captures.push_back({"capture", "shot", std::nullopt, std::nullopt});
        }
        d.frame();
        EXPECT_EQ(d.app.capture.strip.shown, c.strip_shown) << c.name;
        d.app.canvas.clear_hint();
        int after = -1;
        if (c.action == Action::Capture) {
            d.app.capture.capture_requested = true;
            after = frames_until(d, [&] { return s.copies > 0; });
        } else {
            // Without a window the action ends at once: its place on the screen is unknown.
            d.app.capture.save_screen_requested = true;
            after = frames_until(d, [&] { return d.app.canvas.status_hint == position_unknown; });
        }
        EXPECT_EQ(after, c.runs_after) << c.name;
    }
}

bool tooltip_shown() {
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if ((w->Flags & ImGuiWindowFlags_Tooltip) != 0 && w->Active) return true;
    }
    return false;
}

TEST_F(AppCapture, NoTooltipOpensWhileTheSaveScreenCopyWaits) {
    // A point of the toolbar whose button shows its tooltip.
    std::optional<ImVec2> at;
    for (float y = 8; y < 60 && !at; y += 10) {
        for (float x = 8; x < 1000 && !at; x += 16) {
            test_support::HeadlessImGui::mouse({x, y}, false);
            frame();
            if (tooltip_shown()) at = ImVec2{x, y};
        }
    }
    ASSERT_TRUE(at) << "no toolbar tooltip found";
    app.capture.save_screen_requested = true;
    frame();  // the asking frame
    ASSERT_TRUE(app.capture.save_screen_request.pending);
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_FALSE(tooltip_shown()) << "frame " << i;
    }
    EXPECT_FALSE(app.capture.save_screen_request.pending);  // ran in the third
    frame();
    EXPECT_TRUE(tooltip_shown());  // back once the copy is taken
}

// Whether the floating toolbar of the selected arrow is on the screen in the last frame.
bool arrow_toolbar_shown() {
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (std::string_view(w->Name).find("arrow_edit_toolbar") != std::string_view::npos && w->Active) return true;
    }
    return false;
}

TEST_F(AppCapture, TheSecondCopyIsTakenWithTheOverlayHiddenAndBothReachTheCase) {
    app.canvas.drawing_state.degree_offset_360 = -12;
    app.canvas.canvas_input.selected_arrow = 0;
    app.canvas.active_tool = interaction::ActiveTool::ArrowSelected;
    frame();
    ASSERT_TRUE(arrow_toolbar_shown());
    app.capture.capture_requested = true;
    // The selection is on the screen: the first copy waits for frames painted without it (and
    // without the arrow's toolbar).
    frame();
    EXPECT_EQ(screen.copies, 0);
    EXPECT_FALSE(arrow_toolbar_shown());
    std::optional<FrameContext> taken;
    for (const test_support::Deadline patience; !patience.passed() && screen.copies == 0;) taken.emplace(frame());
    ASSERT_TRUE(taken);
    const FrameContext& first = *taken;
    EXPECT_EQ(screen.copies, 1);
    EXPECT_TRUE(app.panel.capture_hides_overlay);
    EXPECT_FALSE(arrow_toolbar_shown());  // it would be in the background copy
    EXPECT_TRUE(app.screen_grab_pending());  // closing the window waits for it
    EXPECT_TRUE(first.repaint_at());         // the next frames come without input
    const FrameContext second = frame();
    EXPECT_EQ(screen.copies, 1);
    EXPECT_TRUE(app.panel.capture_hides_overlay);
    EXPECT_TRUE(second.repaint_at());
    frame();
    EXPECT_EQ(screen.copies, 2);
    EXPECT_FALSE(app.panel.capture_hides_overlay);
    EXPECT_TRUE(arrow_toolbar_shown());
    EXPECT_FALSE(app.screen_grab_pending());
    ASSERT_EQ(target->saved.size(), 1u);
    ASSERT_TRUE(target->saved[0].screenshot && target->saved[0].background);
    EXPECT_EQ(target->saved[0].screenshot->offset, -12);
    EXPECT_EQ(target->saved[0].background->offset, -12);
    // Idle again (the selection's own 2 s timer aside): no frame is asked for.
    app.canvas.active_tool = interaction::ActiveTool::None;
    EXPECT_FALSE(frame().repaint_at());
}

// The width of the vertical line painted at drawing x `x` in the frame painted last.
std::optional<float> vertical_line_width(const test_support::LastPaint& painted, float x) {
    if (!painted.record) return std::nullopt;
    const float at = painted.transform.map(canvas::Vec2{x, 0.0f}).x;
    for (const auto& l : painted.record->all<canvas::PaintedLine>()) {
        if (l.a.x == at && l.b.x == at) return l.width;
    }
    return std::nullopt;
}

TEST_F(AppCapture, AMarkerLeftHighlightedByThePointerIsCopiedUnhighlighted) {
    canvas::FontFaces faces;
    faces.set(canvas::kLabelFace, ImGui::GetIO().Fonts->Fonts[0]);
    use_canvas_faces(app.canvas_paint, app.canvas, faces);
    test_support::LastPaint painted;
    app.canvas_paint.make_painter = [&painted](ImDrawList& dl, const canvas::FontFaces& f,
                                               canvas::CanvasTransform t) -> std::unique_ptr<canvas::CanvasPainter> {
        return std::make_unique<test_support::RecordingTee>(toolkit_painter(dl, f, t), t, painted);
    };
    constexpr float kMarkerX = 600.0f;
    app.canvas.drawing_state.vertical_marker_zero_degrees = test_support::marker(static_cast<int32_t>(kMarkerX));
    // A copy shows the frame painted before it.
    std::optional<float> copied_width;
    app.capture.grab = [&, copy = screen.grab()](int32_t offset) {
        copied_width = vertical_line_width(painted, kMarkerX);
        return copy(offset);
    };
    CanvasInput on_toolbar;
    on_toolbar.pointer = PointF{kMarkerX, 5.0f};
    frame(on_toolbar);
    ASSERT_GT(app.canvas.canvas_rect.min.y, 5.0f);
    const auto plain = vertical_line_width(painted, kMarkerX);
    ASSERT_TRUE(plain);

    // The pointer rests on the marker, then goes straight up to the toolbar: the marker keeps
    // its highlight there.
    CanvasInput on_marker;
    on_marker.pointer = PointF{painted.transform.map(canvas::Vec2{kMarkerX, 0.0f}).x, 400.0f};
    frame(on_marker);
    frame(on_toolbar);
    ASSERT_TRUE(app.canvas.drawing_state.vertical_marker_zero_degrees->highlighted);
    ASSERT_NE(vertical_line_width(painted, kMarkerX), plain);

    app.capture.capture_requested = true;
    for (const test_support::Deadline patience; !patience.passed() && screen.copies == 0;) frame(on_toolbar);
    ASSERT_EQ(screen.copies, 1);
    EXPECT_EQ(copied_width, plain);
}

TEST_F(AppCapture, WithoutStorageModeOrCaseTheRequestGoesToTheirDialogs) {
    settings::update([](settings::Settings& s) { s.case_storage_mode.reset(); });
    app.capture.capture_requested = true;
    frame();
    EXPECT_FALSE(app.capture.capture_requested);
    EXPECT_TRUE(app.capture.storage_choice_open);
    EXPECT_EQ(screen.copies, 0);

    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
    target->open = false;
    app.capture.capture_requested = true;
    frame();
    // The same frame's case operations open the blank save form.
    EXPECT_TRUE(app.dialogs.save_case.open);
    EXPECT_EQ(screen.copies, 0);
    EXPECT_TRUE(target->saved.empty());
}

TEST_F(AppCapture, AFailedCopyStillSavesTheDiagnosticAndSaysSo) {
    app.capture.grab = [](int32_t) { return std::optional<platform::CapturedImage>(); };
    app.capture.capture_requested = true;
    frame();
    ASSERT_EQ(target->saved.size(), 1u);
    EXPECT_FALSE(target->saved[0].screenshot);
    EXPECT_EQ(app.canvas.status_hint, i18n::messages::tr("capture-image-failed"));
    EXPECT_FALSE(app.panel.capture_hides_overlay);
}

}  // namespace
}  // namespace app
