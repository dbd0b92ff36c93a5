// Builds the draw lists of a busy canvas on the CPU: a full engine-timing template (end markers,
// four-cylinder markers, added vertical and horizontal markers, zero and atmospheric lines with
// the transducer line, a 60-2 reluctor wheel, the pressure-waveform overlay), N annotations
// (default 2,000: arrows, circles and ellipses, rich text boxes with several spans and sizes),
// the logos and the user-name stamp. One frame = NewFrame, paint into the canvas window's draw
// list, Render. Prints microseconds per frame (median and mean), with and without the canvas
// transform, with the text layouts kept between frames as the program paints and without; then
// the same at 10 N, and how the frame grew.
//   canvas_paint_bench [--annotations N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include <imgui.h>

#include "canvas/font_faces.hpp"
#include "canvas/imgui_painter.hpp"
#include "canvas/paint_canvas.hpp"
#include "canvas/text_layout_cache.hpp"
#include "settings/store.hpp"
#include "util/base64.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using elements::Marker;
using elements::Orientation;

Marker marker(int32_t c, Orientation o, bool dashed = false, int32_t degrees = 0) {
    Marker m;
    m.coordinate = c;
    m.orientation = o;
    m.dashed = dashed;
    m.degrees = degrees;
    return m;
}

// Integer shares give 35 % arrows and 35 % circles, and text boxes take the remainder, so the
// three sum to n: 2,000 gives 700, 700 and 600, and 10 gives 3, 3 and 4. Everything derives from
// the index without randomness, so the same n builds the same drawing. The template part does not
// depend on n, so only annotations differ between report's two calls.
elements::DrawingState busy_drawing(int n) {
    const int arrows = n * 35 / 100, circles = n * 35 / 100, texts = n - arrows - circles;
    auto d = elements::DrawingState::empty();
    d.vertical_marker_zero_degrees = marker(100, Orientation::Vertical);
    d.vertical_marker_720_degrees = marker(1180, Orientation::Vertical);
    d.degree_offset_360 = 12;
    d.place_cylinder_markers(4);
    // Positions run 150, 320, ... 1000, between the zero and 720 degree markers; odd indices are
    // dashed, so both line styles are painted.
    for (int i = 0; i < 6; ++i) d.intermediate_vertical_markers.push_back(marker(150 + i * 170, Orientation::Vertical, i % 2));
    d.horizontal_marker_zero_oscilloscope = marker(600, Orientation::Horizontal);
    d.horizontal_marker_atmospheric_pressure = marker(450, Orientation::Horizontal);
    for (int i = 0; i < 6; ++i) d.intermediate_horizontal_markers.push_back(marker(100 + i * 60, Orientation::Horizontal, true));
    d.reluctor_wheel_first_tooth = elements::ReluctorWheelMarker{100, false, 0};
    d.reluctor_wheel_last_tooth = elements::ReluctorWheelMarker{1180, false, 0};
    d.reluctor_wheel_teeth_count = 60;
    d.reluctor_wheel_missing_teeth_count = 2;
    d.reluctor_wheel_marker_y = 760;
    d.reluctor_wheel_marker_height = 30;
    // The step is (1180 - 100) / 60 = 18. The loop fills 118 to 1126 and leaves the positions for
    // 58 and 59 (1144 and 1162) free, as many as the missing teeth set above.
    for (int i = 1; i < 58; ++i) d.intermediate_reluctor_wheel_markers.push_back({100 + i * 18, false, 0});
    elements::PressureWaveformOverlays o;
    o.n_cylinders = 4;
    o.cylinders_sequence = {1, 3, 4, 2};
    o.pms = 1;
    o.x = 200;
    o.y = 620;
    o.w = 900;
    o.h = 120;
    d.pressure_waveform = o;

    for (int i = 0; i < arrows; ++i) {
        elements::Arrow a;
        // The modulo keeps start points within x 40 to 1239 and y 30 to 769, so a larger n makes
        // the canvas denser rather than pushing arrows outside it. Ends may pass the edge.
        a.x1 = 40 + (i * 37) % 1200;
        a.y1 = 30 + (i * 53) % 740;
        a.x2 = a.x1 + 60 + i % 90;
        // The slope changes with the index: arrow 0 drops by 40, arrow 40 is level and arrow 79
        // rises by 39.
        a.y2 = a.y1 + 40 - i % 80;
        a.size = static_cast<uint16_t>(10 + i % 30);
        d.arrows.push_back(a);
    }
    for (int i = 0; i < circles; ++i) {
        elements::Circle c;
        c.x = 30 + (i * 41) % 1200;
        c.y = 20 + (i * 29) % 740;
        c.width = 20 + i % 100;
        c.height = i % 2 ? c.width : c.width / 2 + 10;  // half circles, half ellipses
        d.circles.push_back(c);
    }
    for (int i = 0; i < texts; ++i) {
        elements::TextBox t;
        t.text = "Pressure drop at intake valve closing, cylinder " + std::to_string(i % 6 + 1) + "\nsee trace";
        t.x = 20 + (i * 43) % 1100;
        t.y = 20 + (i * 31) % 700;
        t.line_width = 180 + i % 120;
        t.font_size = static_cast<uint16_t>(14 + i % 10);
        t.font_color = {255, 255, 0, 255};
        t.font_family = static_cast<elements::FontFamily>(i % elements::kFontFamilyCount);
        elements::TextSpan a, b, c;
        // The ends ascend through the text: 8 closes "Pressure", 30 falls just after "valve ", and
        // the last is the text's full size, 59. Changing the wording moves these boundaries.
        a.end = 8;
        a.bold = true;
        b.end = 30;
        b.italic = i % 3 == 0;
        // Every fourth box gets a 28 span inside text sized 14 to 23, so some boxes mix font
        // sizes.
        b.font_size = static_cast<uint16_t>(i % 4 == 0 ? 28 : t.font_size);
        b.underline = i % 5 == 0;
        c.end = static_cast<uint32_t>(t.text.size());
        c.color = util::Rgba8{0, 255, 255, 255};
        t.spans = {a, b, c};
        d.text_boxes.push_back(t);
    }
    d.authoring_canvas_rect = std::array<float, 4>{0, 0, 1280, 800};
    return d;
}

// Stands in for image decoding and texture upload: each input yields the same opaque white 200x60
// image, and the handle carries a made-up id, so neither cost enters the frame time.
canvas::LogoServices fake_logo_services() {
    canvas::LogoServices s;
    s.decode_image = [](std::span<const uint8_t>) -> util::Result<resources::RgbaImage> {
        return resources::RgbaImage{200, 60, std::vector<uint8_t>(200 * 60 * 4, 255)};
    };
    s.get_asset = [](std::string_view) -> std::optional<std::span<const uint8_t>> {
        // Static because the returned span only points at the array, which must outlive the call.
        static const uint8_t bytes[1] = {0};
        return std::span<const uint8_t>(bytes);
    };
    s.create_texture = [](std::string name, const resources::RgbaImage& img) -> std::optional<resources::TextureHandle> {
        return resources::TextureHandle(7, img.width, img.height, std::move(name), {});
    };
    return s;
}

struct Figures {
    double median_us;
    double mean_us;
    int vertices;
};

// Times the same drawing over many frames. The caches are local, so each call starts with empty
// ones. `frames` must be at least 1, or the median would index an empty vector.
Figures run(const canvas::FontFaces& faces, elements::DrawingState& d, canvas::CanvasTransform transform, int frames,
            bool keep_layouts) {
    canvas::TextLayoutCache layouts;
    canvas::CompanyLogoCache company;
    canvas::AppLogoCache app;
    const canvas::LogoServices services = fake_logo_services();
    canvas::PaintInputs inputs;
    inputs.selected_arrow = 3;
    inputs.hovered_circle = 5;
    canvas::SceneInputs scene;
    scene.canvas_rect = {{0, 0}, {1280, 800}};
    scene.transform = transform;
    scene.backdrop = resources::TextureHandle(9, 1280, 800, "backdrop", {});

    std::vector<double> us;
    int vertices = 0;
    // The first ten frames are painted but not recorded, so the work of filling the caches stays
    // out of the figures.
    for (int f = 0; f < frames + 10; ++f) {
        const auto start = Clock::now();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        {
            // The painter writes to the current window's draw list, so it is created after Begin,
            // and its block closes before End.
            canvas::ImGuiPainter painter(*ImGui::GetWindowDrawList(), faces, transform);
            // A null cache is how the run without kept layouts is selected.
            canvas::PaintContext ctx{painter, faces, keep_layouts ? &layouts : nullptr};
            (void)canvas::paint_canvas_scene(ctx, d, scene, inputs, {company, app, services});
        }
        ImGui::End();
        ImGui::Render();
        const auto end = Clock::now();
        if (f >= 10) us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        // Read after the clock has stopped; the draw data is valid from Render until the next
        // NewFrame.
        vertices = ImGui::GetDrawData()->TotalVtxCount;
    }
    std::sort(us.begin(), us.end());
    const double mean = std::accumulate(us.begin(), us.end(), 0.0) / static_cast<double>(us.size());
    // Needs the sort above. For an even count this is the upper of the two middle values: index
    // 100 of 200.
    return {us[us.size() / 2], mean, vertices};
}

}  // namespace

int main(int argc, char** argv) {
    int n = 2000;
    for (int i = 1; i + 1 < argc; ++i) {
        // The bound on i guarantees that a value follows the option. Text that is not a number
        // becomes 0 and is raised to 10, which still gives some of each annotation kind.
        if (std::strcmp(argv[i], "--annotations") == 0) n = std::max(10, std::atoi(argv[i + 1]));
    }
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 800);
    // Keeps ImGui from loading or saving window settings on disk.
    io.IniFilename = nullptr;
    // No platform backend runs here to set the time step, and ImGui expects a positive one.
    io.DeltaTime = 1.0f / 60.0f;
    // As the OpenGL 3 backend does: draw lists may pass 65,536 vertices (16-bit indices).
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    auto faces = canvas::add_font_faces(*io.Fonts, canvas::embedded_font_files(), 32.0f);
    if (!faces) {
        std::fprintf(stderr, "%s\n", faces.error().c_str());
        return 1;
    }
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Builds the atlas, so the faces must be added before it and the first NewFrame must come
    // after it. The id set next only has to be non-zero, as no renderer receives the draw data.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t{1}));

    settings::update([](settings::Settings& s) {
        s.user_name = "Oficina Central";
        // Encodes four letters rather than a picture; the fake decode_image ignores its input.
        s.logo_base64 = util::base64::encode(std::string_view("logo"));
        s.transducer_type = settings::TransducerType::ZXQ;
    });

    // Runs one drawing three ways and returns the identity median with layouts kept, the figure
    // used for growth and target. Only the layout cache differs between the first and third run,
    // so their gap is the cost of laying out text.
    const auto report = [&](int n, int frames) {
        auto d = busy_drawing(n);
        std::printf("canvas paint: %zu arrows, %zu circles, %zu text boxes, full template; font atlas %dx%d\n",
                    d.arrows.size(), d.circles.size(), d.text_boxes.size(), w, h);
        const Figures plain = run(*faces, d, {}, frames, true);
        std::printf("  identity transform:          %8.0f us/frame median, %8.0f us mean, %d vertices\n",
                    plain.median_us, plain.mean_us, plain.vertices);
        const Figures scaled = run(*faces, d, {0.75f, {40, 20}}, frames, true);
        std::printf("  scaled transform:            %8.0f us/frame median, %8.0f us mean, %d vertices\n",
                    scaled.median_us, scaled.mean_us, scaled.vertices);
        const Figures fresh = run(*faces, d, {}, frames, false);
        std::printf("  identity, laid out each frame: %6.0f us/frame median, %8.0f us mean\n", fresh.median_us,
                    fresh.mean_us);
        return plain.median_us;
    };
    const double small = report(n, 200);
    const double large = report(n * 10, 40);
    // Ten times the annotations at a strictly proportional cost would print 10.0x; medians of 500
    // and 4,000 us print 8.0x. The fixed template pulls the figure down.
    std::printf("growth from %d to %d annotations: %.1fx\n", n, n * 10, large / small);
    // The verdict applies only to a count of 2,000, and the comparison is strict: exactly 2,000 us
    // counts as missed.
    std::printf("target: under 2000 us/frame at 2000 annotations: %s\n",
                n != 2000 ? "(run with 2000)" : small < 2000 ? "met" : "MISSED");
    ImGui::DestroyContext();
    return 0;
}
