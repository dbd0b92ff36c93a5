/*
 * Binds canvas faces to ImGui fonts and answers text layout's questions about advances and line
 * metrics from them. A lookup by font name fills the table, either the caller's own or one that
 * loads font files into an atlas. When a face has no font, a substitute is used for both drawing
 * and measuring, and a pending face is noted so that its owner can fetch it and set it later. Each
 * change to the table takes a new generation, which tells holders of old layouts to redo them.
 */
#include "canvas/font_faces.hpp"

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "resources/embedded.hpp"

namespace canvas {

namespace {

// Latin-1, Latin Extended-A, general punctuation (dashes, quotes, the ellipsis) and the euro.
const ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2010, 0x2027, 0x2030, 0x203A, 0x20AC, 0x20AC, 0};

// Copies the bytes, so the caller's buffer may go once this returns. ImGui keeps only a pointer to
// the glyph ranges, so they must outlive the atlas build; a static array does.
ImFont* add_font(ImFontAtlas& atlas, const std::vector<uint8_t>& bytes, float bake_size) {
    // The atlas frees the data it owns with its own allocator.
    void* data = IM_ALLOC(bytes.size());
    std::memcpy(data, bytes.data(), bytes.size());
    ImFontConfig config;
    config.FontDataOwnedByAtlas = true;
    config.OversampleH = 2;
    config.OversampleV = 1;
    return atlas.AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), bake_size, &config, kGlyphRanges);
}

}  // namespace

FontFileSource embedded_font_files() {
    return [](std::string_view font_name) -> std::optional<std::vector<uint8_t>> {
        auto file = resources::get_asset(fmt::format("fonts/{}.ttf", font_name));
        // Second try for fonts stored under their name with a -Regular suffix. An empty asset
        // counts as missing.
        if (!file) file = resources::get_asset(fmt::format("fonts/{}-Regular.ttf", font_name));
        if (!file || file->contents.empty()) return std::nullopt;
        return std::vector<uint8_t>(file->contents.begin(), file->contents.end());
    };
}

void FontFaces::bump() {
    // One counter serves all FontFaces objects, so changes to two different tables never draw the
    // same number.
    static std::atomic<uint64_t> last{0};
    generation_ = ++last;
}

void FontFaces::set(FaceId face, ImFont* font) {
    fonts_[face.index()] = font;
    pending_.reset(face.index());
    bump();
}

void FontFaces::set_pending(FaceId face) {
    // The empty slot sends font() to its substitutes until set() delivers the real font and clears
    // the pending mark.
    fonts_[face.index()] = nullptr;
    pending_.set(face.index());
    bump();
}

void FontFaces::set_fallback(ImFont* font) {
    fallback_ = font;
    bump();
}

// Tries the face itself, then SansSerif in the same style, then the label face, then the fallback,
// so a missing bold face stays bold if it can. The result is null when all of these are unset.
ImFont* FontFaces::font(FaceId face) const {
    if (ImFont* f = fonts_[face.index()]) return f;
    if (pending_[face.index()]) asked_.set(face.index());
    if (ImFont* f = fonts_[FaceId{elements::FontFamily::SansSerif, face.bold, face.italic}.index()]) return f;
    if (ImFont* f = fonts_[kLabelFace.index()]) return f;
    return fallback_;
}

std::vector<FaceId> FontFaces::take_asked_pending() {
    std::vector<FaceId> out;
    if (asked_.none()) return out;
    for (size_t i = 0; i < kFaceCount; ++i) {
        if (!asked_[i]) continue;
        // Reverses FaceId::index: 59 is family 14 with both style bits set, so bold and italic.
        out.push_back({static_cast<elements::FontFamily>(i / 4), (i & 2) != 0, (i & 1) != 0});
    }
    asked_.reset();
    return out;
}

FaceMetrics FontFaces::face_metrics(FaceId face) const {
    const ImFont* f = font(face);
    // Descent is negative in ImGui, so subtracting it adds the part below the baseline. Font size
    // 20, ascent 15.6 and descent -4.4 give an ascent of 0.8 and a height of 1.
    if (!f || f->FontSize <= 0.0f) return {};
    // Glyphs are baked with the rounded ascent as their baseline offset.
    return {std::round(f->Ascent) / f->FontSize, (f->Ascent - f->Descent) / f->FontSize};
}

float FontFaces::advance(FaceId face, char32_t code_point) const {
    const ImFont* f = font(face);
    if (!f || f->FontSize <= 0.0f) return 0.0f;
    // ImWchar may be 16 bits wide, where a plain cast would turn 0x1F600 into the unrelated
    // 0xF600. Such characters are measured as the replacement character.
    const ImWchar c = code_point <= 0xFFFF ? static_cast<ImWchar>(code_point) : static_cast<ImWchar>(0xFFFD);
    return f->GetCharAdvance(c) / f->FontSize;
}

util::Result<FontFaces> bind_font_faces(const FontLookup& lookup) {
    FontFaces faces;
    std::map<std::string, ImFont*, std::less<>> found;
    auto font_for = [&](std::string_view font_name) -> ImFont* {
        // Null results are remembered too, so each name is looked up once and faces that share a
        // name share one font.
        if (auto it = found.find(font_name); it != found.end()) return it->second;
        ImFont* f = lookup(font_name);
        found.emplace(std::string(font_name), f);
        return f;
    };
    for (size_t family = 0; family < elements::kFontFamilyCount; ++family) {
        for (int style = 0; style < 4; ++style) {
            const FaceId face{static_cast<elements::FontFamily>(family), (style & 2) != 0, (style & 1) != 0};
            faces.set(face, font_for(elements::face_font(face.family, face.bold, face.italic)));
        }
    }
    // Only the label face is required, because font() ends its search there; other missing faces
    // get a substitute.
    if (faces.font(kLabelFace) == nullptr) {
        return util::fail("font faces: no font for {}", elements::face_font(kLabelFace.family, false, false));
    }
    return faces;
}

util::Result<FontFaces> add_font_faces(ImFontAtlas& atlas, const FontFileSource& source, float bake_size) {
    return bind_font_faces([&](std::string_view font_name) -> ImFont* {
        auto bytes = source(font_name);
        return bytes ? add_font(atlas, *bytes, bake_size) : nullptr;
    });
}

}  // namespace canvas
