#pragma once
// A GUI context without a window or renderer for the toolbar's tests: the font atlas is built on
// the CPU, the display size is set, input goes in through io, and the frame's draw data is read
// back to find where icons were drawn and which text a window shows.

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "resources/icon_texture.hpp"
#include "support/headless_imgui.hpp"

namespace qrv_test {

struct Box {
    ImVec2 min;
    ImVec2 max;
    [[nodiscard]] ImVec2 centre() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
};

// Hands out one fake texture per icon name (no GPU) and remembers which id is which icon.
class FakeTextures {
public:
    resources::TextureUploader uploader() {
        return [this](std::string name, const resources::RgbaImage& img) -> std::optional<resources::TextureHandle> {
            const uint32_t id = next_++;
            // The cache names textures "toolbar_" + icon name.
            names_[id] = name.substr(8);
            return resources::TextureHandle(id, img.width, img.height, std::move(name), {});
        };
    }
    [[nodiscard]] std::optional<std::string> name_of(ImTextureID id) const {
        const auto it = names_.find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id)));
        if (it == names_.end()) return std::nullopt;
        return it->second;
    }

private:
    uint32_t next_ = 1000;
    std::map<uint32_t, std::string> names_;
};


namespace detail {

inline bool list_of_window(const ImDrawList* list, const char* prefix) {
    const std::string p = prefix;
    for (ImGuiWindow* w : GImGui->Windows) {
        if (w->DrawList == list) return std::string(w->Name).starts_with(p);
    }
    return false;
}

inline const ImFontGlyph* glyph_at(const ImFont* font, ImVec2 uv0, ImVec2 uv1) {
    for (const ImFontGlyph& g : font->Glyphs) {
        if (!g.Visible) continue;
        if (g.U0 == uv0.x && g.V0 == uv0.y && g.U1 == uv1.x && g.V1 == uv1.y) return &g;
    }
    return nullptr;
}

inline void append_utf8(std::string& out, unsigned c) {
    char buf[5] = {};
    ImTextCharToUtf8(buf, c);
    out += buf;
}

}  // namespace detail

// Names the icon behind a texture id, or nothing for other textures (the font).
using IconNameOf = std::function<std::optional<std::string>(ImTextureID)>;

// Where the icon textures were drawn in the last frame, in drawing order, with their icon; only
// in windows whose name begins with `window_prefix` when one is given.
inline std::vector<std::pair<std::string, Box>> drawn_icons(const IconNameOf& name_of,
                                                            const char* window_prefix = nullptr) {
    std::vector<std::pair<std::string, Box>> out;
    const ImDrawData* dd = ImGui::GetDrawData();
    for (int l = 0; l < dd->CmdListsCount; ++l) {
        const ImDrawList* list = dd->CmdLists[l];
        if (window_prefix != nullptr && !detail::list_of_window(list, window_prefix)) continue;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            const auto name = name_of(cmd.TextureId);
            if (!name || cmd.ElemCount == 0) continue;
            // One picture is one quad: 6 indices.
            for (unsigned q = 0; q + 6 <= cmd.ElemCount; q += 6) {
                Box b{{1e9f, 1e9f}, {-1e9f, -1e9f}};
                for (unsigned k = 0; k < 6; ++k) {
                    const ImDrawVert& v = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + q + k]];
                    b.min = ImMin(b.min, v.pos);
                    b.max = ImMax(b.max, v.pos);
                }
                out.emplace_back(*name, b);
            }
        }
    }
    return out;
}

namespace detail {

// The text of `list`, decoded from the glyph quads of the first font, in drawing order and
// without white space (spaces have no quads); `colours` gets the colour of each byte's glyph.
inline std::string decode_glyphs(const ImDrawList* list, std::vector<ImU32>* colours = nullptr) {
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    std::string out;
    const auto& v = list->VtxBuffer;
    for (int i = 0; i + 3 < v.Size;) {
        const ImFontGlyph* g = glyph_at(font, v[i].uv, v[i + 2].uv);
        if (g == nullptr) {
            ++i;
            continue;
        }
        append_utf8(out, g->Codepoint);
        if (colours != nullptr) colours->resize(out.size(), v[i].col);
        i += 4;
    }
    return out;
}

}  // namespace detail

// The text of `list`, decoded from the glyph quads of the first font, in drawing order and
// without white space (spaces have no quads).
inline std::string draw_list_text(const ImDrawList* list) { return detail::decode_glyphs(list); }

// The text drawn in window `name` in the last frame; empty when it was not drawn.
inline std::string window_text(const std::string& name) {
    ImGuiWindow* w = ImGui::FindWindowByName(name.c_str());
    if (w == nullptr || !w->WasActive) return {};
    return draw_list_text(w->DrawList);
}

inline std::string tooltip_text() { return window_text("##Tooltip_00"); }

// The colour of the first glyph of `needle` in `list`, when it is drawn there.
inline std::optional<ImU32> text_colour(const ImDrawList* list, const std::string& needle) {
    std::vector<ImU32> cols;
    const std::string seen = detail::decode_glyphs(list, &cols);
    const auto at = seen.find(needle);
    if (at == std::string::npos) return std::nullopt;
    return cols[at];
}

inline std::string without_space(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c != ' ' && c != '\n' && c != '\t') out += c;
    }
    return out;
}

// The shared headless context with a frame length of the test's choosing, a pointer, and the
// draw-data readers above.
class HeadlessImGui {
public:
    explicit HeadlessImGui(ImVec2 display = {1280, 800}) : context_(display) {}

    float delta = 1.0f / 60.0f;  // seconds per frame

    // One frame running `body`.
    void frame(const std::function<void()>& body) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = delta;
        ImGui::NewFrame();
        body();
        ImGui::Render();
        io.KeysDown[GLFW_KEY_ESCAPE] = false;
    }

    void move_to(ImVec2 p) { ImGui::GetIO().MousePos = p; }
    void set_button(bool down) { ImGui::GetIO().MouseDown[0] = down; }
    void press_escape() { ImGui::GetIO().KeysDown[GLFW_KEY_ESCAPE] = true; }

    // Pointer to `p`, a frame; press, a frame; release, a frame (the release frame is the click).
    void click(ImVec2 p, const std::function<void()>& body) {
        move_to(p);
        frame(body);
        set_button(true);
        frame(body);
        set_button(false);
        frame(body);
    }

    [[nodiscard]] std::vector<std::pair<std::string, Box>> icons(const FakeTextures& tex,
                                                                 const char* window_prefix = nullptr) const {
        return drawn_icons([&](ImTextureID id) { return tex.name_of(id); }, window_prefix);
    }
    [[nodiscard]] std::optional<Box> icon(const FakeTextures& tex, const std::string& name,
                                          const char* window_prefix = nullptr) const {
        for (const auto& [n, b] : icons(tex, window_prefix)) {
            if (n == name) return b;
        }
        return std::nullopt;
    }
    static std::string window_text(const std::string& name) { return qrv_test::window_text(name); }
    static std::string tooltip_text() { return qrv_test::tooltip_text(); }
    static std::optional<ImU32> text_colour(const ImDrawList* list, const std::string& needle) {
        return qrv_test::text_colour(list, needle);
    }
    static std::string without_space(const std::string& s) { return qrv_test::without_space(s); }

private:
    test_support::HeadlessImGui context_;
};

}  // namespace qrv_test
