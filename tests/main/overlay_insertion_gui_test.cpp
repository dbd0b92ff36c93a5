// The pressure-waveform overlay inserted as a user inserts it, in the real window on a private X
// server: the main toolbar's button opens the cylinders dialog, the count is picked in its combo
// box, the firing order 1-3-4-2 is typed digit by digit (the focus moving on by itself) and the
// dialog is accepted with Enter or its OK button. The overlay then lies centred in the canvas
// rectangle, the canvas paints it with its cylinder numbers and the stroke names of the current
// language, and its stroke bands and names show on the screen.
//
// The pointer is moved with GLFW (the X server warps it), the mouse button and Enter go through
// the GUI backend's own callbacks, and digits are typed as key events sent to the window, which
// GLFW turns into its key and character callbacks. Widgets are found where the GUI toolkit laid
// them out in the frame.
//
// With QRV_OVERLAY_SCREENSHOT set to a file path, the screen with the overlay is saved as PNG at
// that path with "-<language>" inserted before the extension.

#include <GLFW/glfw3.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "canvas/recording_painter.hpp"
#include "i18n/messages.hpp"
#include "main/window_host.hpp"
#include "platform/screen_capture.hpp"
#include "settings/store.hpp"
#include "support/app_driver.hpp"
#include "support/deadline.hpp"
#include "support/drawn_text.hpp"
#include "support/private_display.hpp"
#include "support/private_home.hpp"
#include "support/recording_tee.hpp"
#include "x11_keyboard.hpp"

namespace {

using test_support::LastPaint;
using test_support::RecordingTee;

// A user's actions in order: the current step runs once per frame until it reports that it is
// done, and the next step starts in the following frame.
class Steps {
public:
    using Step = std::function<bool(app::App&, GLFWwindow*)>;

    Steps& then(Step s) {
        steps_.push_back(std::move(s));
        return *this;
    }
    Steps& wait_frames(int n) {
        auto left = std::make_shared<int>(n);
        return then([left](app::App&, GLFWwindow*) { return --*left <= 0; });
    }
    // The pointer to the place `where` finds (retried each frame until it finds one), a press of
    // the left button in the next frame, and two frames for the release (the button is not held:
    // the backend reads it up again) to take effect.
    Steps& click(std::function<std::optional<ImVec2>(app::App&)> where) {
        then([where = std::move(where)](app::App& a, GLFWwindow* w) {
            const auto p = where(a);
            if (p) glfwSetCursorPos(w, p->x, p->y);
            return p.has_value();
        });
        wait_frames(1);
        then([](app::App&, GLFWwindow* w) {
            ImGui_ImplGlfw_MouseButtonCallback(w, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
            return true;
        });
        return wait_frames(2);
    }

    void run(app::App& a, GLFWwindow* w) {
        if (at_ < steps_.size() && steps_[at_](a, w)) ++at_;
    }
    [[nodiscard]] bool done() const { return at_ == steps_.size(); }
    [[nodiscard]] size_t at() const { return at_; }

private:
    std::vector<Step> steps_;
    size_t at_ = 0;
};

ImGuiContext& gui() { return *ImGui::GetCurrentContext(); }

// The main toolbar's button of the pressure-waveform overlays, found by its icon.
std::optional<ImVec2> overlay_button(app::App& a) {
    const auto icon = a.toolbar.context.icons.find("quadric.svg");
    if (icon == a.toolbar.context.icons.end()) return std::nullopt;
    const auto r = test_support::drawn_image(icon->second.texture.imgui_id(), icon->second.uv0, icon->second.uv1);
    if (!r) return std::nullopt;
    return r->GetCenter();
}

// The cylinders dialog's window and its grid, as laid out in this frame.
struct DialogLayout {
    ImGuiWindow* window;
    ImGuiTable* grid;
};
std::optional<DialogLayout> cylinders_dialog() {
    for (ImGuiWindow* w : gui().Windows) {
        if (!w->Active) continue;
        ImGuiTable* t = ImGui::TableFindByID(ImHashStr("##cylinders-dialog", 0, w->ID));
        if (t != nullptr && t->OuterWindow == w && t->LastFrameActive == ImGui::GetFrameCount()) return DialogLayout{w, t};
    }
    return std::nullopt;
}

// The cylinder-count combo box: the first row's right-hand cell.
std::optional<ImVec2> count_combo(app::App&) {
    const auto d = cylinders_dialog();
    if (!d || d->grid->ColumnsCount < 2) return std::nullopt;
    return ImVec2(d->grid->Columns[1].WorkMinX + 30.0f,
                  d->grid->OuterRect.Min.y + d->grid->CellPaddingY + ImGui::GetFrameHeight() * 0.5f);
}

// Entry `index` of the open combo box's list, one text line per entry.
std::function<std::optional<ImVec2>(app::App&)> combo_entry(int index) {
    return [index](app::App&) -> std::optional<ImVec2> {
        if (gui().OpenPopupStack.empty()) return std::nullopt;
        ImGuiWindow* list = gui().OpenPopupStack.back().Window;
        if (list == nullptr || !list->Active || list->Appearing) return std::nullopt;
        return ImVec2(list->DC.CursorStartPos.x + 10.0f, list->DC.CursorStartPos.y +
                                                              index * ImGui::GetTextLineHeightWithSpacing() +
                                                              ImGui::GetTextLineHeight() * 0.5f);
    };
}

// The OK button: first in the dialog's last row.
std::optional<ImVec2> ok_button(app::App&) {
    const auto d = cylinders_dialog();
    if (!d) return std::nullopt;
    return ImVec2(d->window->DC.CursorStartPos.x + 12.0f, d->window->DC.CursorMaxPos.y - ImGui::GetFrameHeight() * 0.5f);
}

// The count combo lists 1, 2, 3, 4, 5, 6 and 8.
constexpr int kEntryOfSix = 5;
constexpr int kEntryOfFour = 3;

struct Pixel {
    int r, g, b;
};

// The pixels of a screen capture of the overlay's rectangle.
struct Shot {
    platform::CapturedImage image;
    canvas::Vec2 origin;  // window content coordinates of the top-left pixel

    [[nodiscard]] Pixel at(float x, float y) const {
        const auto px = static_cast<uint32_t>(std::clamp(x - origin.x, 0.0f, float(image.width - 1)));
        const auto py = static_cast<uint32_t>(std::clamp(y - origin.y, 0.0f, float(image.height - 1)));
        const uint8_t* p = &image.rgba[(size_t{py} * image.width + px) * 4];
        return {p[0], p[1], p[2]};
    }
    // The per-channel median over a rectangle, robust against a trace line crossing it.
    [[nodiscard]] Pixel median(const canvas::Rect& r) const {
        std::array<std::vector<int>, 3> ch;
        for (float y = r.min.y; y < r.max.y; y += 1.0f) {
            for (float x = r.min.x; x < r.max.x; x += 1.0f) {
                const Pixel p = at(x, y);
                ch[0].push_back(p.r), ch[1].push_back(p.g), ch[2].push_back(p.b);
            }
        }
        for (auto& c : ch) std::nth_element(c.begin(), c.begin() + c.size() / 2, c.end());
        return {ch[0][ch[0].size() / 2], ch[1][ch[1].size() / 2], ch[2][ch[2].size() / 2]};
    }
    // Pixels of a rectangle darker than anything but the black of text on the stroke bands.
    [[nodiscard]] int dark_pixels(const canvas::Rect& r) const {
        int n = 0;
        for (float y = r.min.y; y < r.max.y; y += 1.0f) {
            for (float x = r.min.x; x < r.max.x; x += 1.0f) {
                const Pixel p = at(x, y);
                if (std::max({p.r, p.g, p.b}) < 50) ++n;
            }
        }
        return n;
    }
};

std::string with_language(const char* path, const std::string& language) {
    const std::filesystem::path p(path);
    return (p.parent_path() / (p.stem().string() + "-" + language + p.extension().string())).string();
}

struct Case {
    const char* language;
    std::array<const char*, 4> stroke_names;  // power, exhaust, intake, compression
    bool accept_with_enter;                   // else the OK button
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.language; }

class OverlayInsertionOnX : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (!test_support::use_private_display()) GTEST_SKIP() << "no Xvfb";
        // No stroke colours chosen: the overlay takes the painter's defaults.
        settings::store().replace(settings::Settings::defaults());
    }
    void TearDown() override { i18n::messages::set_locale("en"); }

    test_support::PrivateHome home_;
};

TEST_P(OverlayInsertionOnX, TypedFiringOrderBecomesACentredOverlayPaintedInTheLanguage) {
    const Case& c = GetParam();
    struct Seen {
        bool opened_by_toolbar = false;
        std::vector<std::string> fields_after_six, fields_after_four, fields_typed;
        bool closed_by_accept = false;
        std::optional<elements::PressureWaveformOverlays> overlay;
        interaction::RectF canvas_rect;
        interaction::ActiveTool tool = interaction::ActiveTool::None;
        size_t undo_before = 0, undo_after = 0;
        std::optional<canvas::RecordingPainter> record;
        canvas::CanvasTransform transform;
        std::optional<Shot> shot;
        std::optional<size_t> stuck_at;  // the step the script gave up in
    } seen;
    LastPaint last_paint;
    const char* screenshot = std::getenv("QRV_OVERLAY_SCREENSHOT");

    auto prepare = [&](app::App& a) {
        test_support::with_backdrop(a);
        i18n::messages::set_locale(c.language);
        a.canvas_paint.make_painter = [&last_paint](ImDrawList& dl, const canvas::FontFaces& faces,
                                                    canvas::CanvasTransform t) -> std::unique_ptr<canvas::CanvasPainter> {
            return std::make_unique<RecordingTee>(app::toolkit_painter(dl, faces, t), t, last_paint);
        };
    };

    // The firing order, one digit per field: each waits for the focus to reach its field.
    auto type_into = [](size_t field, unsigned long digit) {
        return [field, digit](app::App& a, GLFWwindow* w) {
            if (a.dialogs.cylinders.focused_field != field) return false;
            test_support::type_key(w, digit);
            return true;
        };
    };
    Steps steps;
    steps.wait_frames(3)
        .click(overlay_button)
        .then([&](app::App& a, GLFWwindow*) { return seen.opened_by_toolbar = a.dialogs.cylinders.open; })
        .wait_frames(3)  // the dialog fits its content
        .click(count_combo)
        .click(combo_entry(kEntryOfSix))
        .then([&](app::App& a, GLFWwindow*) {
            seen.fields_after_six = a.dialogs.cylinders.firing_order_fields;
            return true;
        })
        .click(count_combo)
        .click(combo_entry(kEntryOfFour))
        .then([&](app::App& a, GLFWwindow*) {
            seen.fields_after_four = a.dialogs.cylinders.firing_order_fields;
            return true;
        })
        .then(type_into(0, XK_1))
        .then(type_into(1, XK_3))
        .then(type_into(2, XK_4))
        .then(type_into(3, XK_2))
        .wait_frames(2)
        .then([&](app::App& a, GLFWwindow*) {
            seen.fields_typed = a.dialogs.cylinders.firing_order_fields;
            seen.undo_before = a.canvas.history.undo_stack().size();
            return true;
        });
    if (c.accept_with_enter) {
        auto enter = [](bool down) {
            return [down](app::App&, GLFWwindow* w) {
                test_support::key(w, GLFW_KEY_ENTER, down);
                return true;
            };
        };
        steps.then(enter(true)).then(enter(false));
    } else {
        steps.click(ok_button);
    }
    steps.then([&](app::App& a, GLFWwindow* w) {
             if (a.dialogs.cylinders.open || !a.canvas.drawing_state.pressure_waveform) return false;
             seen.closed_by_accept = true;
             seen.overlay = a.canvas.drawing_state.pressure_waveform;
             seen.canvas_rect = a.canvas.canvas_rect;
             seen.tool = a.canvas.active_tool;
             seen.undo_after = a.canvas.history.undo_stack().size();
             // Off the overlay, so that it is painted without a hover frame.
             glfwSetCursorPos(w, a.canvas.canvas_rect.min.x + 5.0, a.canvas.canvas_rect.max.y - 5.0);
             return true;
         })
        .wait_frames(4)
        .then([&](app::App&, GLFWwindow* w) {
            seen.record = last_paint.record;
            seen.transform = last_paint.transform;
            const canvas::Rect r = seen.transform.map(canvas::Rect{
                {float(seen.overlay->x), float(seen.overlay->y)},
                {float(seen.overlay->x + seen.overlay->w), float(seen.overlay->y + seen.overlay->h)}});
            int wx = 0, wy = 0;
            glfwGetWindowPos(w, &wx, &wy);
            auto image = platform::capture_screen_rect(wx + int(r.min.x), wy + int(r.min.y), uint32_t(r.width()) + 1,
                                                       uint32_t(r.height()) + 1, 0);
            if (image) seen.shot = Shot{std::move(*image), {float(int(r.min.x)), float(int(r.min.y))}};
            if (screenshot != nullptr) test_support::save_screenshot(w, with_language(screenshot, c.language).c_str());
            return true;
        });

    const test_support::Deadline patience(test_support::kRunLimit);
    const auto end = qrv_main::run_window(
        test_support::window_options(), test_support::driven(prepare, [&](app::App& a, app::FrameContext& f, int) {
            steps.run(a, f.window());
            if (!steps.done() && patience.passed()) seen.stuck_at = steps.at();
            if (steps.done() || seen.stuck_at) f.close();
        }),
        app::AppInputs{});
    ASSERT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    ASSERT_FALSE(seen.stuck_at) << "the user's steps stopped at step " << *seen.stuck_at;

    // The dialog, driven by pointer and keyboard.
    EXPECT_TRUE(seen.opened_by_toolbar);
    EXPECT_EQ(seen.fields_after_six, std::vector<std::string>(6));
    EXPECT_EQ(seen.fields_after_four, std::vector<std::string>(4));
    EXPECT_EQ(seen.fields_typed, (std::vector<std::string>{"1", "3", "4", "2"}));
    EXPECT_TRUE(seen.closed_by_accept);

    // The overlay at the frame's end: centred in a rectangle of the canvas's size, in the
    // settings' (default) colours, one undoable step, the canvas idle.
    ASSERT_TRUE(seen.overlay);
    const elements::PressureWaveformOverlays& o = *seen.overlay;
    const auto W = static_cast<int32_t>(seen.canvas_rect.max.x - seen.canvas_rect.min.x);
    const auto H = static_cast<int32_t>(seen.canvas_rect.max.y - seen.canvas_rect.min.y);
    ASSERT_GT(W, 600);
    EXPECT_EQ(o.n_cylinders, 4u);
    EXPECT_EQ(o.cylinders_sequence, (std::vector<int32_t>{1, 3, 4, 2}));
    EXPECT_EQ(o.pms, 1);
    EXPECT_EQ(o.w, 600);
    EXPECT_EQ(o.h, 160);
    EXPECT_EQ(o.x, (W - 600) / 2);
    EXPECT_EQ(o.y, (H - 160) / 2);
    EXPECT_FALSE(o.color_power || o.color_exhaust || o.color_intake || o.color_compression);
    EXPECT_TRUE(o.label_inside_drawing);
    EXPECT_EQ(seen.undo_after, seen.undo_before + 1);
    EXPECT_EQ(seen.tool, interaction::ActiveTool::None);

    // What the canvas painted, in screen points.
    ASSERT_TRUE(seen.record);
    const canvas::CanvasTransform& t = seen.transform;
    const canvas::Rect frame = t.map(canvas::Rect{{float(o.x), float(o.y)}, {float(o.x + o.w), float(o.y + o.h)}});
    const float row_h = frame.height() / 4.0f;
    const float cycle_left = frame.min.x + t.length(50.0f);
    const float quarter = (frame.max.x - cycle_left) / 4.0f;
    const canvas::Rect bottom_row{{frame.min.x, frame.max.y - row_h}, {frame.max.x, frame.max.y}};
    const auto strokes = seen.record->all<canvas::PaintedRectStroke>();
    EXPECT_TRUE(std::any_of(strokes.begin(), strokes.end(), [&](const canvas::PaintedRectStroke& s) {
        return s.rect == frame && s.color == canvas::Rgba8{0, 0, 0, 255};
    })) << "the overlay's frame";

    // Inside the bottom row's cycle area: the four stroke names of the language, left to right,
    // each starting in its own quarter.
    std::vector<std::string> names;
    std::vector<canvas::PaintedText> name_pieces;
    std::vector<canvas::PaintedText> numbers;  // the label column, bottom row first
    for (const auto& p : seen.record->all<canvas::PaintedText>()) {
        const bool in_frame = p.origin.y >= frame.min.y && p.origin.y < frame.max.y && p.origin.x >= frame.min.x &&
                              p.origin.x < frame.max.x;
        if (!in_frame) continue;
        if (p.origin.x >= cycle_left && p.origin.y >= bottom_row.min.y) {
            names.push_back(p.text);
            name_pieces.push_back(p);
        } else if (p.origin.x < cycle_left) {
            numbers.push_back(p);
        }
    }
    EXPECT_EQ(names, std::vector<std::string>(c.stroke_names.begin(), c.stroke_names.end()));
    for (size_t s = 0; s < name_pieces.size() && s < 4; ++s) {
        const float q0 = cycle_left + float(s) * quarter;
        EXPECT_GT(name_pieces[s].origin.x, q0) << name_pieces[s].text;
        EXPECT_LT(name_pieces[s].origin.x, q0 + quarter * 0.5f) << name_pieces[s].text;
        EXPECT_EQ(name_pieces[s].color, (canvas::Rgba8{0, 0, 0, 255})) << name_pieces[s].text;
    }

    // The label column: the cylinders from the bottom in firing order from the sync cylinder,
    // which is red with its arrow beside it.
    std::sort(numbers.begin(), numbers.end(), [](const auto& a, const auto& b) { return a.origin.y > b.origin.y; });
    std::vector<std::string> number_texts;
    for (const auto& p : numbers) number_texts.push_back(p.text);
    EXPECT_EQ(number_texts, (std::vector<std::string>{"1", "3", "4", "2"}));
    ASSERT_EQ(numbers.size(), 4u);
    EXPECT_GT(numbers[0].color.r, 200);
    EXPECT_EQ(numbers[0].color.g, 0);
    for (size_t k = 1; k < 4; ++k) EXPECT_EQ(numbers[k].color.r, 0) << numbers[k].text;
    const auto polygons = seen.record->all<canvas::PaintedPolygon>();
    EXPECT_TRUE(std::any_of(polygons.begin(), polygons.end(), [&](const canvas::PaintedPolygon& p) {
        return p.color.r > 200 && p.color.g == 0 && std::all_of(p.points.begin(), p.points.end(), [&](canvas::Vec2 v) {
                   return v.x > numbers[0].origin.x && v.x < cycle_left && v.y >= bottom_row.min.y && v.y <= frame.max.y;
               });
    })) << "the sync cylinder's arrow";

    // On the screen: the bottom row's strokes in their colours (over the dark backdrop, at the
    // bands' alpha) above the names, and the names' black glyphs.
    ASSERT_TRUE(seen.shot);
    const Shot& shot = *seen.shot;
    auto band = [&](int s) {
        const float q0 = cycle_left + float(s) * quarter;
        return shot.median({{q0 + 6.0f, bottom_row.min.y + 3.0f}, {q0 + quarter - 6.0f, bottom_row.min.y + 9.0f}});
    };
    const Pixel power = band(0), exhaust = band(1), intake = band(2), compression = band(3);
    EXPECT_TRUE(power.r > power.g + 60 && power.r > power.b + 60) << power.r << "," << power.g << "," << power.b;
    EXPECT_TRUE(exhaust.r > exhaust.g && exhaust.g > exhaust.b && exhaust.r > exhaust.b + 30)
        << exhaust.r << "," << exhaust.g << "," << exhaust.b;
    EXPECT_TRUE(intake.g > intake.r + 60 && intake.g > intake.b + 60) << intake.r << "," << intake.g << "," << intake.b;
    EXPECT_TRUE(compression.r > compression.b + 60 && compression.g > compression.b + 60)
        << compression.r << "," << compression.g << "," << compression.b;
    for (const auto& p : name_pieces) {
        const canvas::Rect glyphs{p.origin, {p.origin.x + p.size, p.origin.y + p.size}};
        EXPECT_GE(shot.dark_pixels(glyphs), 10) << p.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, OverlayInsertionOnX,
                         ::testing::Values(Case{"en", {"Pow", "Exh", "Int", "Cmp"}, true},
                                           Case{"pt_BR", {"Exp", "Esc", "Adm", "Cmp"}, false}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return std::string(i.param.language) + (i.param.accept_with_enter ? "_enter" : "_ok_button");
                         });

}  // namespace
