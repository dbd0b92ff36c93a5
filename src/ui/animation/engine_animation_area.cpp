// The animation area of the engine animation window: the loading state, the missing animation,
// or the animation, drawn by the window itself (window-drawn) or by the render thread of
// native_anim.hpp into the rectangle reserved here (hosted).

#include <algorithm>
#include <cmath>

#include "i18n/messages.hpp"
#include "ui/animation/engine_animation_dialog.hpp"
#include "ui/widgets/dialog_layout.hpp"
#include "util/saturate.hpp"

namespace ui::engine_animation_dialog {

namespace {

using util::gif_reader::GifReader;

ImVec2 natural_size(const GifReader& r) {
    return {static_cast<float>(r.cylinders() * r.frame_width()), static_cast<float>(r.frame_height())};
}

// Shrunk to the space left below the controls, never enlarged, aspect kept.
ImVec2 display_size(const GifReader& r) {
    const ImVec2 n = natural_size(r);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    float k = std::min({avail.x / n.x, avail.y / n.y, 1.0f});
    if (!(k > 0.0f)) k = 0.0f;
    return {n.x * k, n.y * k};
}

// Moves the cursor so that an item `width` wide is centred in the row.
void centre_next(float width) {
    const float avail = ImGui::GetContentRegionAvail().x;
    if (avail > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - width) * 0.5f);
}

interaction::RectF last_item_rect() {
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    return {{a.x, a.y}, {b.x, b.y}};
}

void window_drawn(EngineAnimationState& s, const EngineAnimationEnv& env, bool fitting) {
    GifReader& reader = *s.reader;
    const int32_t a = util::saturating_cast<int32_t>(s.displayed_angle());
    const uint32_t index = reader.base_index(a);
    if (s.uploaded_frame != index) {
        if (const auto image = util::gif_reader::frame_for_angle(reader, a)) {
            if (env.update_texture(s.frame_texture, "engine_anim", image->width, image->height, image->bytes)) {
                s.uploaded_frame = index;
            }
        }
    }
    if (!s.frame_texture) return;
    const ImTextureID tex = s.frame_texture->imgui_id();
    if (fitting) {
        ImGui::Image(tex, natural_size(reader));
        return;
    }
    const ImVec2 size = display_size(reader);
    centre_next(size.x);
    ImGui::Image(tex, size);
    paint_cylinder_badges(*ImGui::GetWindowDrawList(), last_item_rect(), reader.cylinders(), 255);
}

// Takes the render thread's newest frame into the texture; the angle read back is the one that
// frame shows, so the label and a pause match the picture on the screen.
void take_native_frame(EngineAnimationState& s, const EngineAnimationEnv& env) {
    native_anim::NativeAnimWindow& w = *s.native_window;
    native_anim::AnimFrameBuffer& fb = *w.frame_buffer;
    std::optional<double> shown_angle;
    {
        std::lock_guard lock(fb.mutex);
        if (fb.valid && fb.generation != fb.taken_generation) {
            const bool ok = env.update_texture(s.native_texture, "engine_anim_native",
                                               static_cast<uint32_t>(fb.source_width),
                                               static_cast<uint32_t>(fb.source_height), fb.pixels);
            if (ok) shown_angle = fb.frame_angle;
            fb.taken_generation = fb.generation;
        }
    }
    if (!s.manual && shown_angle) s.angle = *shown_angle;
}

void hosted(EngineAnimationState& s, const EngineAnimationEnv& env) {
    const ImVec2 size = display_size(*s.reader);
    centre_next(size.x);
    ImGui::Dummy(size);
    const interaction::RectF rect = last_item_rect();
    s.animation_rect = rect;

    if (!s.native_window) {
        auto reader = GifReader::create(s.cylinders,
                                        s.firing_order_index < s.firing_order_choices.size()
                                            ? s.firing_order_choices[s.firing_order_index]
                                            : std::string(),
                                        1);
        if (reader) s.native_window = native_anim::anim_child_window_create(s.speed_rpm, std::move(*reader), env.render);
        if (!s.native_window) {
            // Tried again in the next hosted frame; this one is drawn by the window.
            ImGui::SetCursorScreenPos({rect.min.x, rect.min.y});
            window_drawn(s, env, false);
            return;
        }
        s.native_texture.reset();
    }
    native_anim::NativeAnimWindow& w = *s.native_window;
    w.shown = true;
    native_anim::anim_ui_busy().store(ImGui::IsAnyItemActive() ||
                                      ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));

    const float ppp = env.pixels_per_point;
    native_anim::place(w, {util::saturating_cast<int32_t>(rect.min.x * ppp), util::saturating_cast<int32_t>(rect.min.y * ppp),
                           std::max(1, util::saturating_cast<int32_t>((rect.max.x - rect.min.x) * ppp)),
                           std::max(1, util::saturating_cast<int32_t>((rect.max.y - rect.min.y) * ppp))});
    native_anim::set_control(w, s.speed_rpm, s.manual_angle, s.manual);
    take_native_frame(s, env);

    // Until the render thread's first frame arrives, the window's own last frame stands in.
    const auto& tex = s.native_texture ? s.native_texture : s.frame_texture;
    if (tex) ImGui::GetWindowDrawList()->AddImage(tex->imgui_id(), {rect.min.x, rect.min.y}, {rect.max.x, rect.max.y});
}

}  // namespace

void show_animation_area(EngineAnimationState& s, const EngineAnimationEnv& env, bool fitting) {
    if (s.load_receiver && !s.reader) {
        spinner(ImGui::GetFrameHeight() * 0.5f);
        ImGui::SameLine();
        ImGui::TextUnformatted(i18n::messages::tr_display("loading").c_str());
        return;
    }
    if (!s.reader) {
        ImGui::TextUnformatted(i18n::messages::tr_display("engine-animation-missing").c_str());
        return;
    }
    if (fitting) {
        window_drawn(s, env, true);
        return;
    }
    if (env.gui_drawn) {
        s.native_window.reset();
        s.native_texture.reset();
        window_drawn(s, env, false);
        return;
    }
    hosted(s, env);
}

}  // namespace ui::engine_animation_dialog
