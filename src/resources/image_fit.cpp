/*
 * Shrinks pictures by averaging areas. fit_within picks the target size, spans works out for each
 * axis which source pixels an output position covers and by how much, and shrink_to_fit multiplies
 * the two axes' weights to average each output pixel. Computing the spans once per axis spares the
 * pixel loops that work.
 */
#include "resources/image_fit.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace resources {

namespace {

// For one axis: the source spans of each output position, as (first index, weights).
struct Span {
    std::uint32_t first = 0;
    std::vector<double> weights;
};

// Output position j covers the source from j * scale to (j + 1) * scale, and each weight is the
// covered length of one source pixel. Shrinking 5 to 2 gives a scale of 2.5: position 0 starts at
// 0 with weights 1, 1, 0.5, and position 1 starts at 2 with weights 0.5, 1, 1.
std::vector<Span> spans(std::uint32_t source, std::uint32_t target) {
    std::vector<Span> out(target);
    const double scale = static_cast<double>(source) / target;
    for (std::uint32_t j = 0; j < target; ++j) {
        const double a = j * scale;
        // Rounding could put the last end slightly past the source, so it is cut off there.
        const double b = std::min<double>((j + 1) * scale, source);
        Span& s = out[j];
        s.first = static_cast<std::uint32_t>(a);
        for (std::uint32_t i = s.first; i < source && i < b; ++i) {
            const double w = std::min<double>(i + 1, b) - std::max<double>(i, a);
            if (w > 0) s.weights.push_back(w);
        }
    }
    return out;
}

}  // namespace

FitSize fit_within(std::uint32_t w, std::uint32_t h, std::uint32_t side) {
    if (w == 0 || h == 0 || side == 0) return {};
    if (w <= side && h <= side) return {w, h};
    // The tighter side decides: 4000 × 3000 into 256 gives 0.064 and so 256 × 192. A 4000 × 3
    // strip would round to a height of 0, which the clamp raises to 1.
    const double scale = std::min(static_cast<double>(side) / w, static_cast<double>(side) / h);
    const auto fit = [&](std::uint32_t v) {
        return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(v * scale)), 1, side);
    };
    return {fit(w), fit(h)};
}

RgbaImage shrink_to_fit(const RgbaImage& image, std::uint32_t side) {
    const FitSize size = fit_within(image.width, image.height, side);
    if (size.width == image.width && size.height == image.height) return image;
    RgbaImage out;
    out.width = size.width;
    out.height = size.height;
    out.pixels.resize(static_cast<std::size_t>(size.width) * size.height * 4);
    // fit_within gives 0 × 0 for an empty picture or a side of 0; there are no spans to compute
    // then.
    if (size.width == 0) return out;
    const std::vector<Span> xs = spans(image.width, size.width);
    const std::vector<Span> ys = spans(image.height, size.height);
    for (std::uint32_t oy = 0; oy < size.height; ++oy) {
        const Span& sy = ys[oy];
        for (std::uint32_t ox = 0; ox < size.width; ++ox) {
            const Span& sx = xs[ox];
            double r = 0, g = 0, b = 0, a = 0, area = 0;
            for (std::size_t iy = 0; iy < sy.weights.size(); ++iy) {
                const std::uint8_t* row = &image.pixels[(static_cast<std::size_t>(sy.first + iy) * image.width) * 4];
                for (std::size_t ix = 0; ix < sx.weights.size(); ++ix) {
                    const std::uint8_t* p = row + static_cast<std::size_t>(sx.first + ix) * 4;
                    const double w = sy.weights[iy] * sx.weights[ix];
                    // Colour is weighted by area times alpha and later divided by the alpha sum.
                    // An opaque red pixel averaged with an equally large transparent one stays at
                    // red 255, while alpha becomes 127.5, rounded to 128.
                    const double wa = w * p[3];
                    r += wa * p[0];
                    g += wa * p[1];
                    b += wa * p[2];
                    a += wa;
                    area += w;
                }
            }
            std::uint8_t* o = &out.pixels[(static_cast<std::size_t>(oy) * size.width + ox) * 4];
            const auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
            // With no alpha at all there is nothing to divide by; the colour keeps the zeros from
            // resize.
            if (a > 0) {
                o[0] = byte(r / a);
                o[1] = byte(g / a);
                o[2] = byte(b / a);
            }
            o[3] = area > 0 ? byte(a / area) : 0;
        }
    }
    return out;
}

}  // namespace resources
