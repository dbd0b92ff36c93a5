// "engine": the engine-cycle animation, 720 frames (one per crank degree) of 200 × 390 pixels.

#include <stdexcept>
#include <string>
#include <vector>

#include "canvas.hpp"
#include "engine_drawing.hpp"
#include "gif_writer.hpp"
#include "steps.hpp"

namespace asset_gen {

// Draws the engine at each crank degree and stores the pictures as one looping GIF. A single
// surface is reused: each pass draws on it, flushes it and copies its pixels into that degree's
// own RGB buffer. The writer takes the finished set, because it builds one palette from all
// frames.
int run_engine(const std::vector<std::string>& args) {
    if (args.size() != 2 || (args[0] != "main" && args[0] != "other")) {
        throw std::runtime_error("engine: expected main|other <gif>");
    }
    const EngineView view = args[0] == "main" ? EngineView::main : EngineView::other;
    std::vector<RgbFrame> frames(720);
    Surface s = make_surface(kEngineWidth, kEngineHeight);
    for (int deg = 0; deg < 720; ++deg) {
        {
            // The context lives only in this block, so drawing has ended before the pixels are
            // read.
            Context cr = make_context(s);
            draw_engine(cr.get(), deg, view);
        }
        cairo_surface_flush(s.get());
        const unsigned char* data = cairo_image_surface_get_data(s.get());
        const int stride = cairo_image_surface_get_stride(s.get());
        auto& rgb = frames[static_cast<std::size_t>(deg)].rgb;
        rgb.resize(static_cast<std::size_t>(kEngineWidth) * kEngineHeight * 3);
        for (int y = 0; y < kEngineHeight; ++y) {
            // Rows are stepped by stride, in bytes, since cairo may pad them.
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
            for (int x = 0; x < kEngineWidth; ++x) {
                const std::uint32_t px = row[x];  // opaque, so no alpha to undo
                const std::size_t o = (static_cast<std::size_t>(y) * kEngineWidth + x) * 3;
                rgb[o] = static_cast<std::uint8_t>(px >> 16);
                rgb[o + 1] = static_cast<std::uint8_t>(px >> 8);
                rgb[o + 2] = static_cast<std::uint8_t>(px);
            }
        }
    }
    // A delay of 2 centiseconds makes one loop 720 * 0.02 = 14.4 s.
    write_animated_gif(args[1], kEngineWidth, kEngineHeight, frames, 2);
    return 0;
}

}  // namespace asset_gen
