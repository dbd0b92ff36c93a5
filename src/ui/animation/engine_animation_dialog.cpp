/*
 * Runs the animation window one frame at a time over a single EngineAnimationState. show_viewport
 * first takes in a finished load and steps the clock, then checks the input, lays out the contents
 * and, for a new animation, measures them to set the window size. Choosing another cylinder count
 * or firing order drops the reader, textures and render thread and starts a worker, whose one
 * message comes back through load_receiver. Choices have to be loaded before a worker starts,
 * because the worker's order is looked up in them.
 */
#include "ui/animation/engine_animation_dialog.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "elements/firing_orders.hpp"
#include "i18n/messages.hpp"
#include "ui/widgets/viewport_keys.hpp"
#include "util/background_job.hpp"
#include "util/saturate.hpp"

namespace ui::engine_animation_dialog {

namespace {

using util::gif_reader::GifReader;

constexpr double kMinSpeed = 30.0, kMaxSpeed = 1750.0;
constexpr float kLabelWidth = 120.0f;

// Gives an empty string when the index is past the list, which happens when the cylinder count has
// no presets.
std::string selected_order(const EngineAnimationState& s) {
    return s.firing_order_index < s.firing_order_choices.size() ? s.firing_order_choices[s.firing_order_index]
                                                                : std::string();
}

// Step 2: the load's one message. A worker that ended without sending (closed channel) is a
// failed load like one that sent nothing, so the window never waits for ever.
void poll_load(EngineAnimationState& s, const EngineAnimationEnv& env) {
    if (!s.load_receiver) return;
    auto r = s.load_receiver->try_recv();
    if (r.is_empty()) {
        // Asks for the next frame at once, so the channel is polled again even when no input
        // arrives.
        env.repaint_after(0.0);
        return;
    }
    // A closed channel holds no value and becomes nullopt here, so it leaves the reader empty just
    // as a failed load does.
    LoadMessage message = r.has_value() ? std::move(*r.value) : std::nullopt;
    // Two passes mean that this frame and the next one both measure the contents and set the
    // window size; show_viewport uses up one per frame.
    if (message) s.fit_passes = 2;
    s.reader = std::move(message);
    s.load_receiver.reset();
}

// Step 3: the window's own clock while it draws the frames, else the slow repaint schedule.
void advance_clock(EngineAnimationState& s, const EngineAnimationEnv& env) {
    if (!s.native_window) {
        // While paused the clock is not stepped, so last_frame_time goes stale; toggle_play clears
        // it before playing goes on.
        if (s.manual || !s.reader) return;
        if (s.last_frame_time) {
            // One rpm is 6 degrees per second, and 720 degrees make one four-stroke cycle. At 30
            // rpm, 0.5 s adds 90 degrees, so 700 wraps to 70. The first step after a reset only
            // records the time.
            s.angle = std::fmod(s.speed_rpm * 6.0 * (env.input_time - *s.last_frame_time) + s.angle, 720.0);
        }
        s.last_frame_time = env.input_time;
        env.repaint_after(0.0);
        return;
    }
    if (s.manual) return;
    // With a render thread the GUI needs few frames: one every 0.06 s within 600 ms of the last
    // input, otherwise two per second.
    const bool recent = s.last_interaction && env.now - *s.last_interaction < std::chrono::milliseconds(600);
    env.repaint_after(recent ? 0.06 : 0.5);
}

bool pointer_outside(const EngineAnimationState& s) {
    const ImVec2 p = ImGui::GetIO().MousePos;
    // An unknown pointer position or a missing rectangle counts as outside, so movement then still
    // counts as interaction.
    if (!ImGui::IsMousePosValid(&p) || !s.animation_rect) return true;
    const interaction::RectF& r = *s.animation_rect;
    return p.x < r.min.x || p.x > r.max.x || p.y < r.min.y || p.y > r.max.y;
}

// Step 5: this frame's input, as far as the GUI reports it per frame.
bool user_interacted(const EngineAnimationState& s) {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.InputQueueCharacters.Size > 0 || io.MouseWheel != 0.0f || io.MouseWheelH != 0.0f) return true;
    for (int b = 0; b < IM_ARRAYSIZE(io.MouseDown); ++b) {
        if (io.MouseClicked[b] || io.MouseReleased[b]) return true;
    }
    for (int k = 0; k < IM_ARRAYSIZE(io.KeysDown); ++k) {
        if (io.KeysDownDuration[k] == 0.0f) return true;  // went down in this frame
    }
    // Movement over the animation itself is ignored, so hovering there does not raise the repaint
    // rate.
    const bool moved = io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f;
    return moved && pointer_outside(s);
}

// Step 7: the window fits the laid-out contents, within 90% of the work area, aspect kept.
void fit(EngineAnimationState& s, const EngineAnimationEnv& env, ImVec2 used) {
    // Adds a margin around the measured contents. For example, 1000 × 500 becomes 1016 × 520; in a
    // 1000 × 1000 work area the limit is 900, so both sides shrink by 900/1016 to about 900 × 461.
    ImVec2 desired{used.x + 16.0f, used.y + 20.0f};
    if (env.work_area) {
        const float lw = 0.9f * env.work_area->width, lh = 0.9f * env.work_area->height;
        if (desired.x > lw || desired.y > lh) {
            const float k = std::min(lw / desired.x, lh / desired.y);
            desired = {desired.x * k, desired.y * k};
        }
    }
    s.fitted_size = desired;
    s.resize_pending = true;
    s.recentre_pending = true;
    // The counter is unsigned and must be above zero here; show_viewport calls this only in a
    // frame that began with a pass left.
    --s.fit_passes;
    env.repaint_after(0.0);
}

// Writes the pick straight into `value`; the caller compares it with the earlier value to notice a
// change.
void combo_u32(const char* id, uint32_t& value, const std::vector<uint32_t>& options) {
    const std::string shown = std::to_string(value);
    ImGui::SetNextItemWidth(60.0f);
    if (ImGui::BeginCombo(id, shown.c_str())) {
        for (const uint32_t v : options) {
            if (ImGui::Selectable(std::to_string(v).c_str(), v == value)) value = v;
        }
        ImGui::EndCombo();
    }
}

void label_cell(const std::string& text) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetFrameHeight();
    // The cell reserves a fixed width and the text is painted over it, so a longer translation
    // does not shift the slider beside it.
    ImGui::Dummy({kLabelWidth, h});
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    ImGui::GetWindowDrawList()->AddText({start.x, start.y + (h - size.y) * 0.5f}, ImGui::GetColorU32(ImGuiCol_Text),
                                        text.c_str());
    ImGui::SameLine();
}


void speed_row(EngineAnimationState& s, bool fitting) {
    const float avail = ImGui::GetContentRegionAvail().x;
    label_cell(i18n::messages::tr_display(s.manual ? "manual-control" : "animation-speed"));
    // While fitting, the track has a fixed width, so the measured size does not depend on the
    // window's present width. Otherwise it takes 65% of the rest: 620 available gives (620 - 170)
    // × 0.65 = 292.5, and never less than 200.
    const float track = fitting ? 200.0f : std::max(200.0f, (avail - kLabelWidth - 50.0f) * 0.65f);
    ImGui::SetNextItemWidth(track);
    if (s.manual) {
        // Stops at 719 because 720 is the same crank position as 0.
        const double lo = 0.0, hi = 719.0;
        ImGui::SliderScalar("##manual", ImGuiDataType_Double, &s.manual_angle, &lo, &hi, "%.0f",
                            ImGuiSliderFlags_AlwaysClamp);
        s.manual_angle = std::round(s.manual_angle);
    } else {
        ImGui::SliderScalar("##speed", ImGuiDataType_Double, &s.speed_rpm, &kMinSpeed, &kMaxSpeed, "%.0f",
                            ImGuiSliderFlags_AlwaysClamp);
        // Applied in each playing frame, so a stored speed outside the range is corrected even
        // when the slider is not touched.
        s.speed_rpm = std::clamp(std::round(s.speed_rpm), kMinSpeed, kMaxSpeed);
    }
    ImGui::SameLine();
    ImGui::TextUnformatted(angle_label(s.displayed_angle()).c_str());
}

}  // namespace

void open(EngineAnimationState& s) {
    s.open = true;
    s.manual = false;
    s.angle = 0.0;
    s.manual_angle = 0.0;
    // Without this the first step would count the time the window was closed as turning.
    s.last_frame_time.reset();
    s.recentre_pending = true;
    load_firing_order_choices(s);
    start_animation_worker(s);
}

void load_firing_order_choices(EngineAnimationState& s) {
    const auto presets = elements::engine_template::firing_order_preset_map();
    const auto it = presets.find(s.cylinders);
    s.firing_order_choices = it != presets.end() ? it->second : std::vector<std::string>{};
    // The old index belonged to the previous count's list.
    s.firing_order_index = 0;
}

void start_animation_worker(EngineAnimationState& s) {
    // Leaves before anything is dropped, so the state stays as it was when no order is selected.
    if (s.firing_order_index >= s.firing_order_choices.size()) return;
    // The worker gets its own copies of the order and the count and never touches the state, which
    // the UI may change meanwhile.
    std::string order = selected_order(s);
    s.reader.reset();
    s.frame_texture.reset();
    s.uploaded_frame.reset();
    s.native_window.reset();  // stops and joins its render thread
    auto [tx, rx] = util::make_channel<LoadMessage>();
    s.load_receiver = std::move(rx);  // an older load's result now finds no receiver
    const uint32_t cylinders = s.cylinders;
    std::thread t = util::spawn_named("engine-anim-load", [tx = std::move(tx), cylinders, order = std::move(order)] {
        tx.send(GifReader::create(cylinders, order, 1));
        // Sent after the message, so the frame it wakes can find the result in the channel.
        util::request_repaint();
    });
    // A thread that could not start took its sender along: the poll sees a closed channel.
    if (t.joinable()) t.detach();
}

ImVec2 inner_size(const EngineAnimationState& s) { return s.fitted_size.value_or(kInnerSize); }

void show_viewport(app::DialogWindowFrame& w, EngineAnimationState& s, const EngineAnimationEnv& env) {
    poll_load(s, env);
    advance_clock(s, env);
    // Read after poll_load, so a new animation is fitted in the frame it arrives, and kept in a
    // local so that layout and measuring agree within the frame.
    const bool fitting = s.fit_passes > 0;
    if (user_interacted(s)) {
        s.last_interaction = env.now;
        env.repaint_after(0.0);
    }

    // The group turns all the contents into one item, whose rectangle is the size that fit()
    // receives.
    ImGui::BeginGroup();
    show_contents(s, env, fitting);
    ImGui::EndGroup();
    if (fitting) fit(s, env, ImGui::GetItemRectSize());

    // The host sizes and centres the window from inner_size(): a new fitted size is applied and
    // centred in the work area by the next frame's placement.
    s.resize_pending = false;
    s.recentre_pending = false;

    // Closing comes last because it drops the reader and textures that the contents have just
    // used.
    const bool escape = app::viewport_key_pressed(ImGuiKey_Escape);
    if (escape || w.close_requested()) close(s);
}

void show_contents(EngineAnimationState& s, const EngineAnimationEnv& env, bool fitting) {
    // The same map supplies the counts and their orders, so each count offered here has an entry
    // to load.
    const auto presets = elements::engine_template::firing_order_preset_map();
    std::vector<uint32_t> counts;
    for (const auto& [count, _] : presets) counts.push_back(count);

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(i18n::messages::tr_display("number-of-cylinders").c_str());
    ImGui::SameLine();
    const uint32_t cylinders_before = s.cylinders;
    combo_u32("##cylinders", s.cylinders, counts);
    // Picking the current count again changes nothing and starts no load.
    if (s.cylinders != cylinders_before) {
        load_firing_order_choices(s);
        start_animation_worker(s);
    }
    ImGui::SameLine();
    ImGui::TextUnformatted(i18n::messages::tr_display("firing-order").c_str());
    ImGui::SameLine();
    // Taken after the cylinder row, so the index reset made by a new count is not mistaken for a
    // second change and only one load starts.
    const uint32_t index_before = s.firing_order_index;
    ImGui::SetNextItemWidth(160.0f);
    if (ImGui::BeginCombo("##firing-order", selected_order(s).c_str())) {
        for (size_t i = 0; i < s.firing_order_choices.size(); ++i) {
            if (ImGui::Selectable(s.firing_order_choices[i].c_str(), i == s.firing_order_index)) {
                s.firing_order_index = static_cast<uint32_t>(i);
            }
        }
        ImGui::EndCombo();
    }
    if (s.firing_order_index != index_before) start_animation_worker(s);
    ImGui::SameLine();
    if (ImGui::Button(s.manual ? "\u25B6 Play" : "\u23F8 Pause")) toggle_play(s);

    speed_row(s, fitting);

    if (fitting) {
        ImGui::Dummy({0.0f, 6.0f});
    } else {
        ImGui::Separator();
    }
    show_animation_area(s, env, fitting);
}

void toggle_play(EngineAnimationState& s) {
    s.manual = !s.manual;
    if (s.manual) {
        s.manual_angle = s.angle;
    } else {
        // Otherwise the whole pause would be added as turning: 2 s at 30 rpm would jump 360
        // degrees.
        s.last_frame_time.reset();
        s.angle = s.manual_angle;
    }
}

std::string angle_label(double degrees) { return fmt::format("{}°", util::saturating_cast<int32_t>(degrees)); }

// Speed, cylinder count and fitted size stay for the next opening. Resetting the native window
// joins its thread, so this can wait for a running pass.
void close(EngineAnimationState& s) {
    s.open = false;
    s.reader.reset();
    s.frame_texture.reset();
    s.uploaded_frame.reset();
    s.native_window.reset();
}

void paint_cylinder_badges(ImDrawList& dl, const interaction::RectF& rect, uint32_t cylinders, uint8_t alpha) {
    // Avoids a division by zero; a count of 0 draws one badge.
    const uint32_t n = std::max(cylinders, 1u);
    const float cell = (rect.max.x - rect.min.x) / static_cast<float>(n);
    // The radius follows the cell width within limits: a cell of 100 gives 12, one of 50 gives 9
    // and one of 200 gives 16.
    const float s = std::clamp(0.12f * cell, 9.0f, 16.0f);
    // Scales each colour's own opacity by the overall one in whole numbers: 235 at alpha 128 gives
    // 117.
    const auto scaled = [&](int a) { return static_cast<int>(a * alpha / 255); };
    ImFont* font = ImGui::GetFont();
    for (uint32_t i = 1; i <= n; ++i) {
        // The centre lies 1.5 radii from the cell's left and bottom edges, which leaves half a
        // radius free around the circle.
        const ImVec2 c{rect.min.x + static_cast<float>(i - 1) * cell + 1.5f * s, rect.max.y - 1.5f * s};
        dl.AddCircleFilled(c, s, IM_COL32(20, 20, 20, scaled(235)));
        dl.AddCircle(c, s, IM_COL32(255, 255, 255, scaled(230)), 0, 1.5f);
        const std::string text = std::to_string(i);
        const float size = 1.3f * s;
        const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str());
        dl.AddText(font, size, {c.x - ts.x * 0.5f, c.y - ts.y * 0.5f}, IM_COL32(255, 255, 255, alpha), text.c_str());
    }
}

}  // namespace ui::engine_animation_dialog
