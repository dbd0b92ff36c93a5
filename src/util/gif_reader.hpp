#pragma once
// The engine animation's answer to one question: which picture belongs to a crank angle. A
// GifReader holds the two shared frame stores (cylinder 1's view and the view of every other
// cylinder) and, for an engine of several cylinders, composes a strip with one cell per
// cylinder, each cell shifted by the cylinder's place in the firing order.
//
// A reader is used by one thread at a time and moved whole between threads; its last-image slot
// makes a repeated angle cost a copy instead of a decompression.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "util/frame_store.hpp"

namespace util::gif_reader {

using SharedStore = std::shared_ptr<const FrameStore>;

// The frame offset of each cylinder 2..n (n = cylinders raised to 1) for a firing-order text in
// which every character other than whitespace and "," is one entry, its decimal digit the
// cylinder (anything else 0): cylinder k runs its firing position × 720 / n degrees behind
// cylinder 1, as `frame_count` frames cover 720°. Empty for one cylinder.
[[nodiscard]] std::vector<uint32_t> phase_offsets(uint32_t cylinders, std::string_view firing_order,
                                                  uint32_t frame_count);

class GifReader {
public:
    // A reader over the process-wide engine stores, built (or waited for) first; nothing when
    // either store is absent.
    [[nodiscard]] static std::optional<GifReader> create(uint32_t cylinders, std::string_view firing_order,
                                                         uint32_t reference_cylinder);
    // The same over given stores; nothing when either is missing or has no frames.
    [[nodiscard]] static std::optional<GifReader> from_stores(SharedStore main, SharedStore other, uint32_t cylinders,
                                                              std::string_view firing_order,
                                                              uint32_t reference_cylinder);

    // The base frame of an angle: a = angle mod 720 in 0..719, then the anchors' linear map
    // (with the stored anchors (F − 1) × a / 720), rounded half away from zero, clamped.
    [[nodiscard]] uint32_t base_index(int32_t angle) const;

    [[nodiscard]] uint32_t cylinders() const { return cylinders_; }
    [[nodiscard]] uint32_t reference_cylinder() const { return reference_; }
    [[nodiscard]] uint32_t frame_count() const { return main_->frame_count(); }
    [[nodiscard]] uint32_t frame_width() const { return main_->width; }
    [[nodiscard]] uint32_t frame_height() const { return main_->height; }
    [[nodiscard]] const std::vector<uint32_t>& offsets() const { return offsets_; }

    // The picture of an angle: cylinder 1's frame alone, or the strip of all cylinders with the
    // reference cylinder's cell showing the base frame. Nothing when a frame does not
    // decompress; the last image stays as it was then.
    friend std::optional<FrameImage> frame_for_angle(GifReader& reader, int32_t angle);

private:
    GifReader() = default;

    double angle_a_ = 0.0;
    double angle_b_ = 720.0;
    double frame_a_ = 0.0;
    double frame_b_ = 0.0;
    std::optional<std::pair<uint32_t, FrameImage>> last_image_;
    uint32_t cylinders_ = 1;
    uint32_t reference_ = 1;
    SharedStore main_;
    SharedStore other_;
    std::vector<uint32_t> offsets_;
};

std::optional<FrameImage> frame_for_angle(GifReader& reader, int32_t angle);

}  // namespace util::gif_reader
