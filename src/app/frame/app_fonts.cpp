#include "app/frame/app_fonts.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "elements/font_family.hpp"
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

bool embedded_face(std::string_view name) {
    return std::ranges::find(kEmbeddedFaceNames, name) != kEmbeddedFaceNames.end();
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

util::Result<FaceAtlas> build_face_atlas(std::set<std::string, std::less<>> font_names) {
    FaceAtlas out;
    out.atlas = std::make_unique<ImFontAtlas>();
    for (const std::string& name : font_names) {
        const auto file = font_file(name);
        // At this size horizontal oversampling adds little but doubles the texture.
        ImFont* f = file ? add_font(*out.atlas, *file, kFaceBakeSize, kFaceRanges, 1, name) : nullptr;
        if (f != nullptr) {
            out.faces.emplace(name, f);
        } else {
            out.missing.insert(name);
        }
    }
    if (out.faces.empty()) return util::fail("fonts: no rich-text face is among the resources");
    // The faces are drawn in the text colour: one byte of coverage per pixel is all the texture
    // needs, a quarter of the RGBA form.
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    out.atlas->GetTexDataAsAlpha8(&pixels, &w, &h);
    if (pixels == nullptr || w <= 0 || h <= 0) return util::fail("fonts: the faces' atlas could not be built");
    out.width = static_cast<uint32_t>(w);
    out.height = static_cast<uint32_t>(h);
    out.alpha.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h));
    out.atlas->ClearTexData();
    return out;
}

util::Status adopt_face_atlas(AppFonts& fonts, FaceAtlas atlas) {
    auto texture = resources::upload_alpha_texture("font-faces", atlas.width, atlas.height, atlas.alpha);
    if (!texture) return util::fail("fonts: the faces' texture could not be uploaded");
    atlas.atlas->SetTexID(texture->imgui_id());
    atlas.alpha = {};
    fonts.unavailable.insert(atlas.missing.begin(), atlas.missing.end());
    // The old atlas and its texture go here, at the start of a frame: the last frame that drew
    // with them has been rendered.
    fonts.face_texture = std::move(*texture);
    fonts.face_atlas = std::move(atlas);
    return {};
}

util::Result<bool> take_face_build(AppFonts& fonts) {
    if (!fonts.building.is_running()) return false;
    auto built = fonts.building.poll();
    if (!built) return false;
    util::Status adopted = *built ? adopt_face_atlas(fonts, std::move(**built)) : util::Status(std::unexpect, built->error());
    if (adopted) return true;
    // Not tried again in this run: the faces keep drawing with their fallbacks.
    for (const std::string& name : fonts.wanted) {
        if (fonts.face(name) == nullptr) fonts.unavailable.insert(name);
    }
    return std::unexpected(std::move(adopted).error());
}

canvas::FontFaces canvas_faces(const AppFonts& fonts) {
    canvas::FontFaces faces;
    faces.set_fallback(fonts.proportional);
    for (size_t family = 0; family < elements::kFontFamilyCount; ++family) {
        for (int style = 0; style < 4; ++style) {
            const canvas::FaceId id{static_cast<elements::FontFamily>(family), (style & 2) != 0, (style & 1) != 0};
            const std::string_view name = elements::face_font(id.family, id.bold, id.italic);
            if (ImFont* f = fonts.face(name)) {
                faces.set(id, f);
            } else if (fonts.bake_faces && embedded_face(name) && !fonts.unavailable.contains(name)) {
                faces.set_pending(id);
            }
        }
    }
    return faces;
}

bool request_faces(AppFonts& fonts, const std::vector<canvas::FaceId>& asked) {
    if (!fonts.bake_faces) return false;
    for (const canvas::FaceId& id : asked) {
        const std::string_view name = elements::face_font(id.family, id.bold, id.italic);
        if (!fonts.wanted.contains(name)) fonts.wanted.emplace(name);
    }
    if (fonts.building.is_running()) return false;
    const bool missing = std::ranges::any_of(fonts.wanted, [&](const std::string& name) {
        return fonts.face(name) == nullptr && !fonts.unavailable.contains(name);
    });
    if (!missing) return false;
    std::set<std::string, std::less<>> names;
    for (const std::string& name : fonts.wanted) {
        if (!fonts.unavailable.contains(name)) names.insert(name);
    }
    fonts.building = util::BackgroundJob<util::Result<FaceAtlas>>::start(
        "font-faces", [names = std::move(names)]() mutable { return build_face_atlas(std::move(names)); });
    return true;
}

}  // namespace app
