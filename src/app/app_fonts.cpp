#include "app/app_fonts.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "resources/embedded.hpp"

namespace app {

namespace {

// Latin-1, Latin Extended-A, general punctuation (dashes, quotes, ellipsis, per mille), the
// euro sign and the symbols the interface's messages and buttons use (arrows, the north-east
// arrow of "New window", the reset arrow, play and back triangles, bullet, cloud, scissors,
// gear, warning sign, pencil, check and cross marks) and the replacement character.
const ImWchar kInterfaceRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2010, 0x2027, 0x2030, 0x203A,
                                    0x20AC, 0x20AC, 0x2190, 0x2193, 0x2197, 0x2197, 0x21BA, 0x21BA, 0x25B6, 0x25B6,
                                    0x25B8, 0x25B8, 0x25BE, 0x25BE, 0x25C0, 0x25C0, 0x25CF, 0x25CF, 0x2601, 0x2601, 0x2699, 0x2699,
                                    0x26A0, 0x26A0, 0x2702, 0x2702, 0x270E, 0x270E,
                                    0x2713, 0x2715, 0x271A, 0x271A, 0xFFFD, 0xFFFD, 0};
// Rich text: Latin letters and the punctuation typed into notes.
// The pause sign, which DejaVu Sans lacks: merged into the interface font from Noto Sans Symbols 2.
const ImWchar kSymbolRanges[] = {0x23F8, 0x23F8, 0};
const ImWchar kFaceRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2010, 0x2027, 0x2030, 0x203A, 0x20AC, 0x20AC, 0};

std::optional<resources::EmbeddedFile> font_file(std::string_view name) {
    auto file = resources::get_asset(fmt::format("fonts/{}.ttf", name));
    if (!file) file = resources::get_asset(fmt::format("fonts/{}-Regular.ttf", name));
    if (!file || file->contents.empty()) return std::nullopt;
    return file;
}

ImFont* add_font(ImFontAtlas& atlas, const resources::EmbeddedFile& file, float size, const ImWchar* ranges,
                 int oversample_h, std::string_view name, bool merge = false) {
    ImFontConfig config;
    config.MergeMode = merge;
    // The bytes are the program's read-only data: the atlas reads them in place and never
    // frees them.
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = oversample_h;
    config.OversampleV = 1;
    const auto n = std::min(name.size(), sizeof(config.Name) - 1);
    std::copy_n(name.data(), n, config.Name);
    config.Name[n] = '\0';
    void* data = const_cast<uint8_t*>(file.contents.data());
    return atlas.AddFontFromMemoryTTF(data, static_cast<int>(file.contents.size()), size, &config, ranges);
}

}  // namespace

FaceAtlas::FaceAtlas() = default;
FaceAtlas::FaceAtlas(FaceAtlas&&) noexcept = default;
FaceAtlas& FaceAtlas::operator=(FaceAtlas&&) noexcept = default;
FaceAtlas::~FaceAtlas() = default;

AppFonts::~AppFonts() {
    if (building.is_running()) (void)building.wait_for(std::chrono::seconds(10));
}

ImFont* AppFonts::face(std::string_view font_name) const {
    if (!face_atlas) return nullptr;
    auto it = face_atlas->faces.find(font_name);
    return it != face_atlas->faces.end() ? it->second : nullptr;
}

util::Result<AppFonts> install_interface_fonts(ImFontAtlas& atlas) {
    const auto sans = font_file("DejaVuSans");
    if (!sans) return util::fail("fonts: DejaVuSans is not among the resources");
    // ImGui's own default font goes: the interface font must be the atlas's first.
    atlas.Clear();
    AppFonts fonts;
    fonts.proportional = add_font(atlas, *sans, kInterfaceFontSize, kInterfaceRanges, 2, "DejaVuSans");
    if (const auto symbols = font_file("NotoSansSymbols2"); symbols && fonts.proportional != nullptr) {
        (void)add_font(atlas, *symbols, kInterfaceFontSize, kSymbolRanges, 2, "NotoSansSymbols2", true);
    }
    if (const auto mono = font_file("DejaVuSansMono")) {
        fonts.monospace = add_font(atlas, *mono, kInterfaceFontSize, kInterfaceRanges, 2, "DejaVuSansMono");
    }
    if (fonts.proportional == nullptr) return util::fail("fonts: DejaVuSans could not be added");
    if (fonts.monospace == nullptr) fonts.monospace = fonts.proportional;
    return fonts;
}

util::Result<FaceAtlas> build_face_atlas() {
    FaceAtlas out;
    out.atlas = std::make_unique<ImFontAtlas>();
    for (std::string_view name : kEmbeddedFaceNames) {
        const auto file = font_file(name);
        if (!file) continue;
        // At this size horizontal oversampling adds little but doubles the texture.
        if (ImFont* f = add_font(*out.atlas, *file, kFaceBakeSize, kFaceRanges, 1, name)) out.faces.emplace(name, f);
    }
    if (out.faces.empty()) return util::fail("fonts: no rich-text face is among the resources");
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    out.atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
    if (pixels == nullptr || w <= 0 || h <= 0) return util::fail("fonts: the faces' atlas could not be built");
    out.pixels.width = static_cast<uint32_t>(w);
    out.pixels.height = static_cast<uint32_t>(h);
    out.pixels.pixels.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    out.atlas->ClearTexData();
    return out;
}

util::Status adopt_face_atlas(AppFonts& fonts, FaceAtlas atlas) {
    auto texture = resources::upload_texture("font-faces", atlas.pixels);
    if (!texture) return util::fail("fonts: the faces' texture could not be uploaded");
    atlas.atlas->SetTexID(texture->imgui_id());
    atlas.pixels = {};
    fonts.face_texture = std::move(*texture);
    fonts.face_atlas = std::move(atlas);
    return {};
}

}  // namespace app
