#include "app/app_fonts.hpp"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "resources/embedded.hpp"

namespace app {

namespace {

// Latin-1, Latin Extended-A, general punctuation (dashes, quotes, ellipsis, per mille), the
// euro sign and the symbols the interface's messages use (arrows, bullet, warning sign, pencil,
// check and cross marks) and the replacement character.
const ImWchar kInterfaceRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2010, 0x2027, 0x2030, 0x203A,
                                    0x20AC, 0x20AC, 0x2190, 0x2193, 0x25CF, 0x25CF, 0x26A0, 0x26A0,
                                    0x270E, 0x270E, 0x2713, 0x2715, 0xFFFD, 0xFFFD, 0};
// Rich text: Latin letters and the punctuation typed into notes.
const ImWchar kFaceRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2010, 0x2027, 0x2030, 0x203A, 0x20AC, 0x20AC, 0};

std::optional<resources::EmbeddedFile> font_file(std::string_view name) {
    auto file = resources::get_asset(fmt::format("fonts/{}.ttf", name));
    if (!file) file = resources::get_asset(fmt::format("fonts/{}-Regular.ttf", name));
    if (!file || file->contents.empty()) return std::nullopt;
    return file;
}

ImFont* add_font(ImFontAtlas& atlas, const resources::EmbeddedFile& file, float size, const ImWchar* ranges,
                 std::string_view name) {
    ImFontConfig config;
    // The bytes are the program's read-only data: the atlas reads them in place and never
    // frees them.
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 2;
    config.OversampleV = 1;
    const auto n = std::min(name.size(), sizeof(config.Name) - 1);
    std::copy_n(name.data(), n, config.Name);
    config.Name[n] = '\0';
    void* data = const_cast<uint8_t*>(file.contents.data());
    return atlas.AddFontFromMemoryTTF(data, static_cast<int>(file.contents.size()), size, &config, ranges);
}

}  // namespace

ImFont* AppFonts::face(std::string_view font_name) const {
    auto it = faces.find(font_name);
    return it != faces.end() ? it->second : nullptr;
}

ImFont* AppFonts::family_face(elements::FontFamily family, bool bold, bool italic) const {
    return face(elements::face_font(family, bold, italic));
}

util::Result<AppFonts> install_app_fonts(ImFontAtlas& atlas) {
    const auto sans = font_file("DejaVuSans");
    if (!sans) return util::fail("fonts: DejaVuSans is not among the resources");
    // ImGui's own default font goes: the interface font must be the atlas's first.
    atlas.Clear();
    AppFonts fonts;
    fonts.proportional = add_font(atlas, *sans, kInterfaceFontSize, kInterfaceRanges, "DejaVuSans (interface)");
    if (const auto mono = font_file("DejaVuSansMono")) {
        fonts.monospace = add_font(atlas, *mono, kInterfaceFontSize, kInterfaceRanges, "DejaVuSansMono (interface)");
    }
    if (fonts.proportional == nullptr) return util::fail("fonts: DejaVuSans could not be added");
    if (fonts.monospace == nullptr) fonts.monospace = fonts.proportional;

    for (std::string_view name : kEmbeddedFaceNames) {
        const auto file = font_file(name);
        if (!file) continue;
        if (ImFont* f = add_font(atlas, *file, kFaceBakeSize, kFaceRanges, name)) fonts.faces.emplace(name, f);
    }
    return fonts;
}

}  // namespace app
