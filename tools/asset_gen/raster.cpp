// "raster": SVG drawings to PNG files at fixed pixel sizes. "ico": one drawing at several sizes
// as a Windows icon file whose images are stored as PNG.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "canvas.hpp"
#include "steps.hpp"

namespace asset_gen {

int run_raster(const std::vector<std::string>& args) {
    if (args.empty() || args.size() % 4 != 0) {
        throw std::runtime_error("raster: expected groups of <svg> <png> <width> <height>");
    }
    for (std::size_t i = 0; i < args.size(); i += 4) {
        const int w = std::stoi(args[i + 2]);
        const int h = std::stoi(args[i + 3]);
        write_png(render_svg(args[i], w, h), args[i + 1]);
    }
    return 0;
}

namespace {
void put_u16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put_u32(std::string& out, std::uint32_t v) {
    put_u16(out, v & 0xffff);
    put_u16(out, v >> 16);
}
}  // namespace

int run_ico(const std::vector<std::string>& args) {
    if (args.size() < 3) {
        throw std::runtime_error("ico: expected <svg> <ico> <size>...");
    }
    std::vector<int> sizes;
    std::vector<std::string> images;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const int s = std::stoi(args[i]);
        if (s < 1 || s > 256) {
            throw std::runtime_error("ico: sizes run from 1 to 256");
        }
        sizes.push_back(s);
        images.push_back(png_bytes(render_svg(args[0], s, s)));
    }
    // ICONDIR, then one ICONDIRENTRY per image, then the images.
    std::string out;
    put_u16(out, 0);
    put_u16(out, 1);
    put_u16(out, static_cast<unsigned>(sizes.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto dim = static_cast<char>(sizes[i] == 256 ? 0 : sizes[i]);
        out.push_back(dim);  // width
        out.push_back(dim);  // height
        out.push_back(0);    // no palette
        out.push_back(0);    // reserved
        put_u16(out, 1);     // colour planes
        put_u16(out, 32);    // bits per pixel
        put_u32(out, static_cast<std::uint32_t>(images[i].size()));
        put_u32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& img : images) {
        out += img;
    }
    write_file(args[1], out);
    return 0;
}

}  // namespace asset_gen
