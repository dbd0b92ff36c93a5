#pragma once
// A drawing as the undo history keeps it. The element lists (arrows, text boxes, circles and the
// added markers) are held as shared, immutable elements, so successive snapshots share every
// element that did not change between them: taking a snapshot compares the live lists with a
// neighbouring snapshot and copies only the elements that differ, and restoring one copies back
// only what differs from the live drawing. The other fields are small and copied whole.

#include <memory>
#include <vector>

#include "elements/drawing.hpp"

namespace interaction {

class DrawingSnapshot {
public:
    // A snapshot of `current`, sharing with `like` (when given) every element that the two hold
    // unchanged at the start or the end of a list. `current` is left as it was: its element lists
    // are set aside while the other fields are copied, which is why it is not const.
    [[nodiscard]] static DrawingSnapshot take(elements::DrawingState& current, const DrawingSnapshot* like);

    // Makes `current` equal to the snapshot, keeping its own elements where they already are.
    void restore_into(elements::DrawingState& current) const;

    // A full copy of the snapshotted drawing.
    [[nodiscard]] elements::DrawingState to_drawing() const;

    template <class T>
    using Shared = std::vector<std::shared_ptr<const T>>;

    // The element lists, for tests that check what is shared.
    [[nodiscard]] const Shared<elements::Arrow>& arrows() const { return arrows_; }
    [[nodiscard]] const Shared<elements::TextBox>& text_boxes() const { return text_boxes_; }

private:
    elements::DrawingState rest_;  // every field, the element lists left empty
    Shared<elements::Arrow> arrows_;
    Shared<elements::TextBox> text_boxes_;
    Shared<elements::Circle> circles_;
    Shared<elements::Marker> vertical_markers_;
    Shared<elements::Marker> horizontal_markers_;
    Shared<elements::ReluctorWheelMarker> reluctor_markers_;
};

}  // namespace interaction
