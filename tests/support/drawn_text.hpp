#pragma once
// Where a text or a picture stands on the screen in the frame being built: the GUI's windows
// are searched for the glyph quads of the text, in order, as the toolkit's text renderer writes
// them (four vertices per visible glyph, the glyph's texture corners on the first and third;
// blanks draw no quad and are skipped), or for the triangles of a picture's texture. Call after
// the frame's windows were submitted and before it ends.

#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string_view>
#include <vector>

namespace test_support {

// Every place `text` was drawn in `font` into `list`, in order.
inline std::vector<ImRect> drawn_glyphs(const ImDrawList& list, const ImFont& font, std::string_view text) {
    std::vector<const ImFontGlyph*> glyphs;
    for (const char* s = text.data(); s < text.data() + text.size();) {
        unsigned int c = 0;
        s += ImTextCharFromUtf8(&c, s, text.data() + text.size());
        const ImFontGlyph* g = font.FindGlyph(static_cast<ImWchar>(c));
        if (g != nullptr && g->Visible) glyphs.push_back(g);
    }
    std::vector<ImRect> found;
    if (glyphs.empty()) return found;
    auto is_glyph = [](const ImDrawVert* v, const ImFontGlyph* g) {
        return v[0].uv.x == g->U0 && v[0].uv.y == g->V0 && v[2].uv.x == g->U1 && v[2].uv.y == g->V1;
    };
    const ImVector<ImDrawVert>& vtx = list.VtxBuffer;
    const size_t need = glyphs.size() * 4;
    for (size_t i = 0; i + need <= static_cast<size_t>(vtx.Size); ++i) {
        bool all = true;
        for (size_t k = 0; k < glyphs.size() && all; ++k) all = is_glyph(&vtx[static_cast<int>(i + k * 4)], glyphs[k]);
        if (!all) continue;
        const ImDrawVert* last = &vtx[static_cast<int>(i + need - 4)];
        found.emplace_back(vtx[static_cast<int>(i)].pos, last[2].pos);
        i += need - 1;
    }
    return found;
}

// Every place `text` was drawn in this frame in the current font, in window order;
// `window_prefix` limits the search to the windows whose name starts with it (child windows
// carry their parent's name first).
inline std::vector<ImRect> drawn_text(std::string_view text, std::string_view window_prefix = {}) {
    std::vector<ImRect> found;
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!w->Active || !std::string_view(w->Name).starts_with(window_prefix)) continue;
        for (const ImRect& r : drawn_glyphs(*w->DrawList, *ImGui::GetFont(), text)) found.push_back(r);
    }
    return found;
}

// Every place in `list` where the part `uv0`..`uv1` of texture `id` was drawn as a picture, in
// order. A picture is two triangles over one rectangle, each spanning the whole of it and of the
// part; icons that share a texture differ in their parts.
inline std::vector<ImRect> drawn_images(const ImDrawList& list, ImTextureID id, ImVec2 uv0 = {0.0f, 0.0f},
                                        ImVec2 uv1 = {1.0f, 1.0f}) {
    std::vector<ImRect> found;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.TextureId != id) continue;
        for (unsigned t = 0; t + 6 <= cmd.ElemCount; t += 3) {
            ImVec2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f}, uv_lo{1e9f, 1e9f}, uv_hi{-1e9f, -1e9f};
            for (unsigned k = t; k < t + 3; ++k) {
                const ImDrawVert& v = list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + k)])];
                lo = ImMin(lo, v.pos);
                hi = ImMax(hi, v.pos);
                uv_lo = ImMin(uv_lo, v.uv);
                uv_hi = ImMax(uv_hi, v.uv);
            }
            if (uv_lo.x == uv0.x && uv_lo.y == uv0.y && uv_hi.x == uv1.x && uv_hi.y == uv1.y) {
                found.emplace_back(lo, hi);
                t += 3;  // the picture's second triangle
            }
        }
    }
    return found;
}

// The first place the part `uv0`..`uv1` of texture `id` was drawn in this frame as a picture.
inline std::optional<ImRect> drawn_image(ImTextureID id, ImVec2 uv0 = {0.0f, 0.0f}, ImVec2 uv1 = {1.0f, 1.0f}) {
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!w->Active) continue;
        const auto found = drawn_images(*w->DrawList, id, uv0, uv1);
        if (!found.empty()) return found.front();
    }
    return std::nullopt;
}

}  // namespace test_support
