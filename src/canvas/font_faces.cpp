#include "canvas/font_faces.hpp"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include <imgui.h>

namespace canvas {

namespace {

// Latin-1, Latin Extended-A, general punctuation (dashes, quotes, the ellipsis) and the euro.
const ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2010, 0x2027, 0x2030, 0x203A, 0x20AC, 0x20AC, 0};

std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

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

FontFileSource system_font_files() {
    return [](std::string_view font_name) -> std::optional<std::vector<uint8_t>> {
        static std::once_flag once;
        static std::map<std::string, std::filesystem::path, std::less<>> index;
        std::call_once(once, [] {
            std::error_code ec;
            for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/fonts", ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
                const auto& p = it->path();
                if (p.extension() == ".ttf" || p.extension() == ".otf") index.emplace(p.stem().string(), p);
            }
        });
        auto it = index.find(font_name);
        if (it == index.end()) it = index.find(std::string(font_name) + "-Regular");
        if (it == index.end()) return std::nullopt;
        return read_file(it->second);
    };
}

ImFont* FontFaces::font(FaceId face) const {
    if (ImFont* f = fonts_[face.index()]) return f;
    if (ImFont* f = fonts_[FaceId{elements::FontFamily::SansSerif, face.bold, face.italic}.index()]) return f;
    return fonts_[kLabelFace.index()];
}

FaceMetrics FontFaces::face_metrics(FaceId face) const {
    const ImFont* f = font(face);
    if (!f || f->FontSize <= 0.0f) return {};
    // Glyphs are baked with the rounded ascent as their baseline offset.
    return {std::round(f->Ascent) / f->FontSize, (f->Ascent - f->Descent) / f->FontSize};
}

float FontFaces::advance(FaceId face, char32_t code_point) const {
    const ImFont* f = font(face);
    if (!f || f->FontSize <= 0.0f) return 0.0f;
    const ImWchar c = code_point <= 0xFFFF ? static_cast<ImWchar>(code_point) : static_cast<ImWchar>(0xFFFD);
    return f->GetCharAdvance(c) / f->FontSize;
}

util::Result<FontFaces> add_font_faces(ImFontAtlas& atlas, const FontFileSource& source, float bake_size) {
    FontFaces faces;
    std::map<std::string, ImFont*, std::less<>> loaded;
    auto load = [&](std::string_view font_name) -> ImFont* {
        if (auto it = loaded.find(font_name); it != loaded.end()) return it->second;
        ImFont* f = nullptr;
        if (auto bytes = source(font_name)) f = add_font(atlas, *bytes, bake_size);
        loaded.emplace(std::string(font_name), f);
        return f;
    };
    for (size_t family = 0; family < elements::kFontFamilyCount; ++family) {
        for (int style = 0; style < 4; ++style) {
            const FaceId face{static_cast<elements::FontFamily>(family), (style & 2) != 0, (style & 1) != 0};
            faces.set(face, load(elements::face_font(face.family, face.bold, face.italic)));
        }
    }
    if (faces.font(kLabelFace) == nullptr) {
        return util::fail("font faces: no font for {}", elements::face_font(kLabelFace.family, false, false));
    }
    return faces;
}

}  // namespace canvas
