/*
 * Maps a crank angle to a picture. Building a reader works out the frame offsets once from the
 * firing order. Each lookup then turns the angle into a base frame, returns the remembered image
 * if that frame is unchanged, and otherwise decodes one frame or pastes one cell per cylinder side
 * by side and remembers the result.
 */
#include "util/gif_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>

#include "util/engine_frames.hpp"
#include "util/saturate.hpp"

namespace util::gif_reader {

std::vector<uint32_t> phase_offsets(uint32_t cylinders, std::string_view firing_order, uint32_t frame_count) {
    const uint32_t n = std::max(cylinders, 1u);
    if (n < 2 || frame_count == 0) return {};
    // Indexed by cylinder number, with slot 0 taking the non-digits. A cylinder that the text does
    // not name keeps position 0 and so gets offset 0.
    std::vector<uint32_t> position(static_cast<size_t>(n) + 1, 0);
    uint32_t entry = 0;
    for (const char c : firing_order) {
        if (c == ',' || std::isspace(static_cast<unsigned char>(c))) continue;
        const uint32_t v = (c >= '0' && c <= '9') ? static_cast<uint32_t>(c - '0') : 0;
        // A digit above n is not recorded but still uses up a place in the order; a repeated digit
        // keeps its last place.
        if (v <= n) position[v] = entry;
        ++entry;
    }
    const double step = 720.0 / n;
    std::vector<uint32_t> offsets;
    for (uint32_t k = 2; k <= n; ++k) {
        // For "1,3,4,2", four cylinders and 72 frames, cylinder 3 has position 1: x = 720 - 180 =
        // 540, offset 54. Position 0 gives 720, which fmod folds to 0.
        const double x = std::fmod(720.0 - position[k] * step, 720.0);
        const uint32_t off = saturating_cast<uint32_t>(std::round(x * frame_count / 720.0));
        // Rounding can reach frame_count itself: with one frame, x = 540 gives 0.75, rounded to 1,
        // and the modulo wraps it to 0.
        offsets.push_back(off % frame_count);
    }
    return offsets;
}

std::optional<GifReader> GifReader::create(uint32_t cylinders, std::string_view firing_order,
                                           uint32_t reference_cylinder) {
    SharedStore main = engine_frames();
    if (!main) return std::nullopt;
    SharedStore other = engine_frames_other();
    if (!other) return std::nullopt;
    return from_stores(std::move(main), std::move(other), cylinders, firing_order, reference_cylinder);
}

std::optional<GifReader> GifReader::from_stores(SharedStore main, SharedStore other, uint32_t cylinders,
                                                std::string_view firing_order, uint32_t reference_cylinder) {
    if (!main || !other || main->frames.empty() || other->frames.empty()) return std::nullopt;
    GifReader r;
    r.cylinders_ = std::max(cylinders, 1u);
    r.reference_ = reference_cylinder == 0 ? 1 : std::min(reference_cylinder, r.cylinders_);
    // The empty check above keeps this subtraction from wrapping. `main` is read here and on the
    // next line, so it is moved only afterwards.
    r.frame_b_ = static_cast<double>(main->frame_count() - 1);
    r.offsets_ = phase_offsets(r.cylinders_, firing_order, main->frame_count());
    r.main_ = std::move(main);
    r.other_ = std::move(other);
    return r;
}

uint32_t GifReader::base_index(int32_t angle) const {
    // The remainder keeps the sign of the angle: -90 stays -90 and is lifted to 630, which with 73
    // frames maps to 72 * 630 / 720 = frame 63.
    int32_t a = angle % 720;
    if (a < 0) a += 720;
    const double f = (frame_b_ - frame_a_) * ((a - angle_a_) / (angle_b_ - angle_a_)) + frame_a_;
    const double last = static_cast<double>(main_->frame_count() - 1);
    return saturating_cast<uint32_t>(std::clamp(std::round(f), 0.0, last));
}

std::optional<FrameImage> frame_for_angle(GifReader& r, int32_t angle) {
    const uint32_t base = r.base_index(angle);
    // Keyed by base frame, not by angle, so nearby angles that round to the same frame also hit.
    if (r.last_image_ && r.last_image_->first == base) return r.last_image_->second;

    std::optional<FrameImage> image;
    if (r.offsets_.empty()) {
        image = decode_frame(*r.main_, base);
    } else {
        const FrameStore& m = *r.main_;
        const uint32_t n = r.cylinders_;
        const uint32_t w = m.width, h = m.height, frames = m.frame_count();
        FrameImage strip{w * n, h, std::vector<uint8_t>(static_cast<size_t>(w) * n * h * 4)};
        for (size_t i = 3; i < strip.bytes.size(); i += 4) strip.bytes[i] = 255;  // opaque black
        auto offset_of = [&](uint32_t k) -> uint64_t { return k <= 1 ? 0 : r.offsets_[k - 2]; };
        const uint64_t off_r = offset_of(r.reference_);
        for (uint32_t k = 1; k <= n; ++k) {
            // `frames` is added before the subtraction so that the unsigned sum cannot wrap. With
            // 72 frames, base 10, offset 18 and reference offset 54 this is (10 + 18 + 72 - 54) %
            // 72 = 46.
            const uint64_t index = (base + offset_of(k) + frames - off_r % frames) % frames;
            const auto cell = decode_frame(k == 1 ? m : *r.other_, static_cast<uint32_t>(index));
            if (!cell) return std::nullopt;
            // Copied unblended, clipped to the strip (the other view may differ in size).
            const uint32_t cw = std::min(cell->width, w), ch = std::min(cell->height, h);
            for (uint32_t y = 0; y < ch; ++y) {
                std::memcpy(strip.bytes.data() + (static_cast<size_t>(y) * strip.width + (k - 1) * w) * 4,
                            cell->bytes.data() + static_cast<size_t>(y) * cell->width * 4, static_cast<size_t>(cw) * 4);
            }
        }
        image = std::move(strip);
    }
    if (!image) return std::nullopt;
    r.last_image_.emplace(base, *image);
    return image;
}

}  // namespace util::gif_reader
