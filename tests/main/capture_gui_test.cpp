// A capture from click to backdrop and a save-screen to file, through the program's real
// application in the real window on a private X server.
//
// The other program's trace is a window with a known pattern lying above the application
// window over its canvas (there is no compositor here to show it through a transparent window;
// the screen shows the same either way). The toolbar's save-to-case request takes the two
// copies of the canvas; an open case receives them and, as its save job does, hands the
// background's PNG back on the application's saved-image channel. The pattern window then
// goes, the saved background is chosen as the backdrop, and the canvas shows the pattern
// again, now painted by the application. Save-screen with a 360° offset then writes that
// canvas to a PNG with the caption band.
//
// With QRV_CAPTURE_SCREENSHOT set to a file path, the window with the backdrop is saved there.

// Project headers first: Xlib defines a macro named Status.
#include "app/app.hpp"
#include "app/frame/toolbar_host.hpp"
#include "cases/media/cache.hpp"
#include "i18n/message_args.hpp"
#include "i18n/messages.hpp"
#include "main/window_host.hpp"
#include "platform/screen_capture.hpp"
#include "settings/store.hpp"
#include "util/image_encode.hpp"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <tuple>

#include "support/app_driver.hpp"
#include "support/deadline.hpp"
#include "support/drawing_builders.hpp"
#include "support/drawn_text.hpp"
#include "support/fake_file_dialog.hpp"
#include "support/pattern_window.hpp"
#include "support/private_display.hpp"
#include "support/private_home.hpp"

namespace {

using test_support::PatternPixel;

// The open case as the capture sees it: records both copies and, like the save job, sends the
// background picture's PNG back to the frame loop under the media id it reserved for it. The
// case's capture list gains the capture, as the save-to-case step adds it.
class OpenCase final : public app::CaseCaptureTarget {
public:
    OpenCase(app::App& a, app::SavedMediaSenders senders) : app_(a), senders_(std::move(senders)) {}

    bool case_open() const override { return true; }
    util::Result<app::SavedCaptureIds> save_to_case(app::CaptureImages images, bool, bool) override {
        saved.push_back(images);
        const std::string id = "bg-" + std::to_string(saved.size());
        app_.case_state.current_case->captures.push_back({"capture-" + id, "shot-" + id, id, std::nullopt});
        if (images.background) {
            auto png = util::encode_png(images.background->rgba, images.background->width, images.background->height);
            if (!png) return std::unexpected(png.error());
            senders_.media_ids.send(id);
            senders_.images.send(app::SavedImage{id, std::move(*png)});
        }
        return app::SavedCaptureIds{"case", "capture-" + id, id};
    }

    std::vector<app::CaptureImages> saved;

private:
    app::App& app_;
    app::SavedMediaSenders senders_;
};

// A screen rectangle of the canvas and where it lies in the pattern window.
struct CanvasOnScreen {
    platform::ScreenRect rect;
    int pattern_dx = 0, pattern_dy = 0;  // canvas pixel (x, y) is pattern pixel (x + dx, y + dy)
};

// Areas the drawing paints over the backdrop (logo, user-name stamp), in canvas pixels.
struct Area {
    int x0, y0, x1, y1;
    [[nodiscard]] bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

std::vector<Area> stamps(const app::App& a, const CanvasOnScreen& c, int content_x, int content_y) {
    std::vector<Area> out;
    for (const auto& r : {a.canvas.painted_rects.company_logo, a.canvas.painted_rects.user_name_stamp,
                          a.canvas.painted_rects.app_logo}) {
        if (!r) continue;
        const float s = a.canvas.canvas_scale;
        const auto x = [&](float v) { return int(v * s + a.canvas.canvas_origin.x) + content_x - c.rect.x; };
        const auto y = [&](float v) { return int(v * s + a.canvas.canvas_origin.y) + content_y - c.rect.y; };
        out.push_back({x(r->min.x) - 3, y(r->min.y) - 3, x(r->max.x) + 3, y(r->max.y) + 3});
    }
    return out;
}

// Pixels of `rgba` (w × h) that differ from the pattern outside `skip`; -1 on a size mismatch.
long pattern_mismatches(const uint8_t* rgba, uint32_t w, uint32_t h, const CanvasOnScreen& c,
                        const std::vector<Area>& skip) {
    if (w != c.rect.width || h < c.rect.height) return -1;
    long bad = 0;
    for (int y = 0; y < int(c.rect.height); ++y) {
        for (int x = 0; x < int(w); ++x) {
            bool skipped = false;
            for (const Area& s : skip) skipped = skipped || s.contains(x, y);
            if (skipped) continue;
            const uint8_t* p = rgba + (size_t(y) * w + size_t(x)) * 4;
            const int px = x + c.pattern_dx, py = y + c.pattern_dy;
            bad += p[0] != PatternPixel::r(px, py) || p[1] != PatternPixel::g(px, py) ||
                   p[2] != PatternPixel::b(px, py) || p[3] != 255;
        }
    }
    return bad;
}

class CaptureOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::use_private_display()) GTEST_SKIP() << "no Xvfb";
        before_ = settings::get();
        settings::update([](settings::Settings& s) {
            s.case_storage_mode = settings::CaseStorageMode::LocalOnly;
            s.ask_language_on_start = false;
        });
    }
    void TearDown() override {
        if (before_) settings::update([&](settings::Settings& s) { s = *before_; });
        // The media cache keeps its index for the process; the next test has another home.
        cases::media_cache::reset_index_for_tests();
    }

    test_support::PrivateHome home_;
    std::optional<settings::Settings> before_;
};

TEST_F(CaptureOnX, TheTraceBehindTheCanvasBecomesTheBackdropAndTheSavedScreen) {
    const std::filesystem::path saved_file = home_ / "scope.png";
    const auto dialog = test_support::answering(home_ / "scope");
    std::shared_ptr<OpenCase> open_case;
    std::optional<test_support::PatternWindow> trace;
    CanvasOnScreen canvas;
    int content_x = 0, content_y = 0;
    enum class Stage { Settle, Capture, Backdrop, SaveScreen, StatusLine, Done } stage = Stage::Settle;
    int stage_frames = 0;
    test_support::Deadline stage_time;
    struct Seen {
        long screenshot_bad = -2, background_bad = -2, backdrop_bad = -2;
        std::vector<Area> stamps;
        bool hid_overlay = false;
        bool backdrop_shown = false;
        std::string save_status;
        bool status_drawn = false;
    } seen;
    i18n::MessageArgs written;
    written.set("path", saved_file.string());
    const char* screenshot = std::getenv("QRV_CAPTURE_SCREENSHOT");

    const auto prepare = [&](app::App& a) {
        a.startup.splash_active = false;
        a.startup.language_prompt.open = false;
        a.case_state.current_case.emplace();
        a.case_state.current_case->case_uuid = "case";
        open_case = std::make_shared<OpenCase>(a, a.capture.saved_media.senders);
        a.capture.cases = open_case;
        a.capture.file_dialog = dialog;
    };
    const auto script = [&](app::App& a, app::FrameContext& f, int n) {
        ++stage_frames;
        const auto next = [&](Stage s) {
            stage = s;
            stage_frames = 0;
            stage_time.restart();
        };
        switch (stage) {
            case Stage::Settle:
                if (n < 10) return;
                {
                    // The trace window over the canvas, above the application's window.
                    glfwGetWindowPos(f.window(), &content_x, &content_y);
                    const interaction::RectF& r = a.canvas.canvas_rect;
                    const auto rect = platform::canvas_screen_rect(float(content_x), float(content_y),
                                                                   {r.min.x, r.min.y, r.max.x, r.max.y}, 1.0f);
                    ASSERT_TRUE(rect);
                    canvas.rect = *rect;
                    trace.emplace(rect->x - 7, rect->y - 5, int(rect->width) + 14, int(rect->height) + 10);
                    ASSERT_TRUE(trace->ok());
                    canvas.pattern_dx = 7;
                    canvas.pattern_dy = 5;
                    app::FrameInput none;
                    app::Frame frame{f, none};
                    app::AppToolbarHost(a, frame).request_save_case();
                }
                next(Stage::Capture);
                return;
            case Stage::Capture:
                seen.hid_overlay = seen.hid_overlay || a.panel.capture_hides_overlay;
                if (open_case->saved.empty()) {
                    // The second copy waits a tenth of a second with frames back to back, as many
                    // as the renderer makes.
                    if (stage_time.passed()) f.close();
                    return;
                }
                {
                    const app::CaptureImages& images = open_case->saved.front();
                    ASSERT_TRUE(images.screenshot && images.background);
                    seen.screenshot_bad = pattern_mismatches(images.screenshot->rgba.data(), images.screenshot->width,
                                                             images.screenshot->height, canvas, {});
                    seen.background_bad = pattern_mismatches(images.background->rgba.data(),
                                                             images.background->width, images.background->height,
                                                             canvas, {});
                }
                // The trace goes; the capture's background becomes the backdrop, as its strip
                // tile chooses it.
                trace.reset();
                a.panel.background.set_source("bg-1");
                a.panel.fit_authoring_rect_to_backdrop = true;
                next(Stage::Backdrop);
                return;
            case Stage::Backdrop:
                // A few frames after it shows, counted from its first one, so that the painted
                // frame is on the screen.
                if (!seen.backdrop_shown && a.panel.background.shown() == "bg-1") {
                    seen.backdrop_shown = true;
                    stage_frames = 0;
                }
                if (!seen.backdrop_shown) {
                    if (stage_time.passed()) f.close();
                    return;
                }
                if (stage_frames < 40) return;
                {
                    auto shot = platform::capture_screen_rect(canvas.rect.x, canvas.rect.y, canvas.rect.width,
                                                              canvas.rect.height, 0);
                    ASSERT_TRUE(shot);
                    seen.stamps = stamps(a, canvas, content_x, content_y);
                    // The capture strip of the open case stands over the canvas's right edge.
                    if (a.capture.strip.shown) {
                        const float right = a.canvas.canvas_rect.max.x;
                        const float left = a.capture.strip.strip_left.value_or(right - 30.0f);
                        const int x0 = int(left) + content_x - canvas.rect.x - 2;
                        seen.stamps.push_back({x0, 0, int(canvas.rect.width), int(canvas.rect.height)});
                    }
                    seen.backdrop_bad =
                        pattern_mismatches(shot->rgba.data(), shot->width, shot->height, canvas, seen.stamps);
                    if (screenshot != nullptr) test_support::save_screenshot(f.window(), screenshot);
                }
                a.canvas.drawing_state.degree_offset_360 = 25;
                {
                    app::FrameInput none;
                    app::Frame frame{f, none};
                    app::AppToolbarHost(a, frame).request_save_screen();
                }
                next(Stage::SaveScreen);
                return;
            case Stage::SaveScreen:
                // The copy waits for frames without the button's tooltip, then the job writes.
                if (stage_frames < 3 || a.capture.save_screen_request.pending || a.capture.save_screen_job) {
                    if (stage_time.passed()) f.close();
                    return;
                }
                seen.save_status = a.canvas.status_hint;
                next(Stage::StatusLine);
                return;
            case Stage::StatusLine:
                // The status line shows the path as it is: the marks that isolate it in the
                // message have no glyph, and drawn they would be replacement boxes.
                seen.status_drawn = !test_support::drawn_text(i18n::messages::tr_display("save-screen-saved", written)).empty();
                if (seen.status_drawn || stage_time.passed()) {
                    next(Stage::Done);
                    f.close();
                }
                return;
            case Stage::Done: return;
        }
    };

    const auto end = qrv_main::run_window(test_support::window_options(), test_support::driven(prepare, script),
                                          app::AppInputs{});
    ASSERT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    ASSERT_EQ(stage, Stage::Done);
    EXPECT_TRUE(seen.hid_overlay);
    ASSERT_EQ(open_case->saved.size(), 1u);
    EXPECT_EQ(seen.screenshot_bad, 0);
    EXPECT_EQ(seen.background_bad, 0);
    EXPECT_TRUE(seen.backdrop_shown);
    EXPECT_EQ(seen.backdrop_bad, 0);
    EXPECT_EQ(seen.save_status, i18n::messages::tr("save-screen-saved", written));
    EXPECT_TRUE(seen.status_drawn);

    // The saved screen: the canvas as the screen showed it, and the caption band below.
    std::ifstream in(saved_file, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(bytes.empty());
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4);
    ASSERT_TRUE(px);
    EXPECT_EQ(uint32_t(w), canvas.rect.width);
    EXPECT_EQ(uint32_t(h), canvas.rect.height + 30);
    EXPECT_EQ(pattern_mismatches(px, uint32_t(w), uint32_t(h), canvas, seen.stamps), 0);
    int band = 0, text = 0;
    for (int y = int(canvas.rect.height); y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const stbi_uc* p = px + (size_t(y) * w + x) * 4;
            band += p[0] == 40 && p[1] == 40 && p[2] == 40;
            text += p[0] == 255 && p[1] == 80 && p[2] == 80;
        }
    }
    stbi_image_free(px);
    EXPECT_GT(band, w * 30 / 2);
    EXPECT_GT(text, 20);
    ASSERT_EQ(dialog->requests.size(), 1u);
    EXPECT_EQ(dialog->requests[0].default_name, "screenshot.png");
}

// A capture while a circle is selected and the pointer rests on it: the saved pictures are the
// canvas as it is with nothing selected. Neither the dashed frame, nor the hover, nor the
// circle's toolbar is in them.
TEST_F(CaptureOnX, TheSelectionIsNotPartOfTheSavedPictures) {
    std::shared_ptr<OpenCase> open_case;
    enum class Stage { Settle, Select, Selected, Deselect, Done } stage = Stage::Settle;
    int stage_frames = 0;
    test_support::Deadline stage_time;
    bool selected_at_request = false;
    interaction::PointF on_outline{}, empty_spot{};
    const auto prepare = [&](app::App& a) {
        a.startup.splash_active = false;
        a.startup.language_prompt.open = false;
        a.case_state.current_case.emplace();
        a.case_state.current_case->case_uuid = "case";
        open_case = std::make_shared<OpenCase>(a, a.capture.saved_media.senders);
        a.capture.cases = open_case;
    };
    const auto request_capture = [](app::App& a, app::FrameContext& f) {
        app::FrameInput none;
        app::Frame frame{f, none};
        app::AppToolbarHost(a, frame).request_save_case();
    };
    const auto script = [&](app::App& a, app::FrameContext& f, int n) {
        ++stage_frames;
        const auto next = [&](Stage s) {
            stage = s;
            stage_frames = 0;
            stage_time.restart();
        };
        switch (stage) {
            case Stage::Settle: {
                if (n < 10) return;
                const interaction::RectF& r = a.canvas.canvas_rect;
                const float cx = (r.min.x + r.max.x) / 2, cy = (r.min.y + r.max.y) / 2;
                a.canvas.drawing_state.circles.push_back(
                    test_support::circle(int32_t(cx - 120), int32_t(cy - 80), 240, 160));
                // A point of the ellipse away from its box's sides, and a spot with nothing on it.
                on_outline = {cx + 120 * 0.7071f, cy + 80 * 0.7071f};
                empty_spot = {r.min.x + 40, r.min.y + 40};
                next(Stage::Select);
                return;
            }
            case Stage::Select:
                if (stage_frames < 5) return;
                test_support::press_at(f.window(), on_outline.x, on_outline.y);
                next(Stage::Selected);
                return;
            case Stage::Selected:
                if (stage_frames == 10) {
                    selected_at_request = a.canvas.canvas_input.selected_circle == std::optional<size_t>(0);
                    request_capture(a, f);
                }
                if (stage_frames > 10 && open_case->saved.size() == 1) next(Stage::Deselect);
                if (stage_time.passed()) f.close();
                return;
            case Stage::Deselect:
                if (stage_frames == 1) test_support::press_at(f.window(), empty_spot.x, empty_spot.y);
                if (stage_frames == 15) request_capture(a, f);
                if (stage_frames > 15 && open_case->saved.size() == 2) {
                    next(Stage::Done);
                    f.close();
                }
                if (stage_time.passed()) f.close();
                return;
            case Stage::Done: return;
        }
    };

    const auto end = qrv_main::run_window(test_support::window_options(), test_support::driven(prepare, script),
                                          app::AppInputs{});
    ASSERT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    ASSERT_EQ(stage, Stage::Done);
    EXPECT_TRUE(selected_at_request) << "the circle was selected when the capture was asked for";
    ASSERT_EQ(open_case->saved.size(), 2u);
    const app::CaptureImages& selected = open_case->saved[0];
    const app::CaptureImages& plain = open_case->saved[1];
    ASSERT_TRUE(selected.screenshot && plain.screenshot && selected.background && plain.background);
    for (const auto& [a, b, what] : {std::tuple{&*selected.screenshot, &*plain.screenshot, "screenshot"},
                                     std::tuple{&*selected.background, &*plain.background, "background"}}) {
        ASSERT_EQ(a->width, b->width) << what;
        ASSERT_EQ(a->height, b->height) << what;
        long differ = 0;
        for (size_t i = 0; i < a->rgba.size(); i += 4) {
            differ += a->rgba[i] != b->rgba[i] || a->rgba[i + 1] != b->rgba[i + 1] || a->rgba[i + 2] != b->rgba[i + 2];
        }
        EXPECT_EQ(differ, 0) << what << ": pixels that only the selection explains";
    }
}

// A circle drawn round a spot of the trace, saved into the case with the real save step at one
// window size, then chosen from the case at a smaller window: the circle is still round the same
// spot of its picture.
TEST_F(CaptureOnX, ASavedDrawingStaysOnItsPictureAtAnotherWindowSize) {
    std::optional<test_support::PatternWindow> trace;
    enum class Stage { Settle, Saving, Resize, Chosen, Done } stage = Stage::Settle;
    int stage_frames = 0;
    test_support::Deadline stage_time;
    std::array<float, 2> at_save{};  // the circle's centre as a fraction of the canvas (= the picture)
    float picture_aspect = 1.0f;     // the canvas's, and so the picture's, width / height
    std::optional<std::array<float, 2>> after;  // the same, of the picture as painted later
    std::string capture_uuid, background_id;
    const auto prepare = [&](app::App& a) {
        a.startup.splash_active = false;
        a.startup.language_prompt.open = false;
        a.case_state.current_case.emplace();
        a.case_state.current_case->case_uuid = "9d3c6f0e-1b2a-4c5d-8e7f-0a1b2c3d4e5f";
        a.case_state.current_case->plate = "ABC1D23";
    };
    const auto script = [&](app::App& a, app::FrameContext& f, int n) {
        ++stage_frames;
        const auto next = [&](Stage s) {
            stage = s;
            stage_frames = 0;
            stage_time.restart();
        };
        const interaction::RectF& r = a.canvas.canvas_rect;
        switch (stage) {
            case Stage::Settle: {
                if (n < 10) return;
                int x = 0, y = 0;
                glfwGetWindowPos(f.window(), &x, &y);
                const auto rect =
                    platform::canvas_screen_rect(float(x), float(y), {r.min.x, r.min.y, r.max.x, r.max.y}, 1.0f);
                ASSERT_TRUE(rect);
                trace.emplace(rect->x, rect->y, int(rect->width), int(rect->height));
                ASSERT_TRUE(trace->ok());
                const float cx = r.min.x + (r.max.x - r.min.x) * 0.7f, cy = r.min.y + (r.max.y - r.min.y) * 0.3f;
                a.canvas.drawing_state.circles.push_back(test_support::circle(int32_t(cx - 40), int32_t(cy - 30), 80, 60));
                at_save = {(cx - r.min.x) / (r.max.x - r.min.x), (cy - r.min.y) / (r.max.y - r.min.y)};
                picture_aspect = float(rect->width) / float(rect->height);
                app::FrameInput none;
                app::Frame frame{f, none};
                app::AppToolbarHost(a, frame).request_save_case();
                next(Stage::Saving);
                return;
            }
            case Stage::Saving: {
                const auto& c = a.case_state.current_case;
                if (stage_time.passed()) f.close();
                if (!c || c->captures.empty() || !a.case_state.save_jobs.empty()) return;
                if (!c->captures.back().background_media_uuid) {
                    ADD_FAILURE() << "saved without its background: " << a.canvas.status_hint << " media "
                                  << c->captures.back().media_uuid.value_or("none");
                    f.close();
                    return;
                }
                capture_uuid = c->captures.back().capture_uuid;
                background_id = *c->captures.back().background_media_uuid;
                trace.reset();
                glfwSetWindowSize(f.window(), 900, 620);
                next(Stage::Resize);
                return;
            }
            case Stage::Resize:
                // The new size in the layout, and a few frames at it.
                if (ImGui::GetIO().DisplaySize.x != 900.0f || ImGui::GetIO().DisplaySize.y != 620.0f) {
                    stage_frames = 0;
                    if (stage_time.passed()) f.close();
                    return;
                }
                if (stage_frames < 20) return;
                a.load_capture_for_edit(capture_uuid);
                next(Stage::Chosen);
                return;
            case Stage::Chosen: {
                // A few frames after the chosen background shows, counted from its first one.
                if (a.panel.background.shown() != background_id) {
                    stage_frames = 0;
                    if (stage_time.passed()) f.close();
                    return;
                }
                if (stage_frames < 30) return;
                int x = 0, y = 0;
                glfwGetWindowPos(f.window(), &x, &y);
                const auto rect =
                    platform::canvas_screen_rect(float(x), float(y), {r.min.x, r.min.y, r.max.x, r.max.y}, 1.0f);
                ASSERT_TRUE(rect);
                const auto shot = platform::capture_screen_rect(rect->x, rect->y, rect->width, rect->height, 0);
                ASSERT_TRUE(shot);
                // The picture is what is not the black bars around it (its left edge read along the
                // middle row, its top and bottom down a column near the left: the capture strip may
                // cover the right); the circle is its green.
                const auto px = [&](int xx, int yy) { return &shot->rgba[(size_t(yy) * shot->width + xx) * 4]; };
                const auto lit = [&](int xx, int yy) {
                    const uint8_t* p = px(xx, yy);
                    return p[0] + p[1] + p[2] > 0;
                };
                const int w = int(shot->width), h = int(shot->height);
                int left = 0, top = 0, bottom = h - 1;
                while (left < w / 2 && !lit(left, h / 2)) ++left;
                const int column = left + w / 8;
                while (top < h / 2 && !lit(column, top)) ++top;
                while (bottom > h / 2 && !lit(column, bottom)) --bottom;
                const float height = float(bottom - top + 1);
                const float width = height * picture_aspect;
                int gx0 = INT32_MAX, gy0 = INT32_MAX, gx1 = -1, gy1 = -1;
                for (int yy = 0; yy < h; ++yy) {
                    for (int xx = 0; xx < w; ++xx) {
                        const uint8_t* p = px(xx, yy);
                        if (p[1] > 200 && p[0] < 40 && p[2] < 40) {
                            gx0 = std::min(gx0, xx), gy0 = std::min(gy0, yy);
                            gx1 = std::max(gx1, xx), gy1 = std::max(gy1, yy);
                        }
                    }
                }
                ASSERT_GT(gx1, gx0) << "the circle is painted";
                after = std::array<float, 2>{((gx0 + gx1) / 2.0f - left) / width, ((gy0 + gy1) / 2.0f - top) / height};
                next(Stage::Done);
                f.close();
                return;
            }
            case Stage::Done: return;
        }
    };

    const auto end = qrv_main::run_window(test_support::window_options(), test_support::driven(prepare, script),
                                          app::AppInputs{});
    ASSERT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    ASSERT_EQ(stage, Stage::Done);
    ASSERT_TRUE(after);
    EXPECT_NEAR((*after)[0], at_save[0], 0.02f);
    EXPECT_NEAR((*after)[1], at_save[1], 0.02f);
}

}  // namespace
