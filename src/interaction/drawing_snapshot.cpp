/*
 * Turns a live drawing into a snapshot and back while copying few elements. Both directions set
 * the element lists aside while the remaining fields are copied, then put them back and handle
 * each list by itself. For each list, the common start and end of the live and kept versions are
 * found, and only the middle between them is copied.
 */
#include "interaction/drawing_snapshot.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace interaction {
namespace {

using elements::DrawingState;

// Lengths of the longest common start and end of a live list and a kept one, not overlapping:
// one insertion, removal or change leaves everything around it matched.
template <class T>
std::pair<size_t, size_t> common_ends(const std::vector<T>& live, const DrawingSnapshot::Shared<T>& kept) {
    // With live A B X D and kept A B C D, start is 2 and end is 1, so only X against C is left as
    // the middle.
    const size_t n = std::min(live.size(), kept.size());
    size_t start = 0;
    while (start < n && live[start] == *kept[start]) ++start;
    // The end may use only what the start left over. With live A A and kept A, start is 1 and end
    // must stay 0; counting the kept A twice would make the middle's length wrap below zero.
    size_t end = 0;
    while (end < n - start && live[live.size() - 1 - end] == *kept[kept.size() - 1 - end]) ++end;
    return {start, end};
}

template <class T>
DrawingSnapshot::Shared<T> share(const std::vector<T>& live, const DrawingSnapshot::Shared<T>* like) {
    DrawingSnapshot::Shared<T> out;
    out.reserve(live.size());
    // Without a neighbour nothing matches, so every element is copied into a new shared one.
    const auto [start, end] = like ? common_ends(live, *like) : std::pair<size_t, size_t>{0, 0};
    for (size_t i = 0; i < start; ++i) out.push_back((*like)[i]);
    for (size_t i = start; i < live.size() - end; ++i) out.push_back(std::make_shared<const T>(live[i]));
    // Counts down so that the shared tail is appended in list order, from the element `end` places
    // before the back to the last one.
    for (size_t i = end; i > 0; --i) out.push_back((*like)[like->size() - i]);
    return out;
}

template <class T>
void restore(std::vector<T>& live, const DrawingSnapshot::Shared<T>& kept) {
    const auto [start, end] = common_ends(live, kept);
    // The replacements are copied before the live list is touched, so a copy that throws leaves
    // the list as it was.
    std::vector<T> middle;
    middle.reserve(kept.size() - start - end);
    for (size_t i = start; i < kept.size() - end; ++i) middle.push_back(*kept[i]);
    const auto at = live.erase(live.begin() + static_cast<ptrdiff_t>(start),
                               live.end() - static_cast<ptrdiff_t>(end));
    // erase returned the position where the matching tail now begins, which is where the
    // replacements belong.
    live.insert(at, std::make_move_iterator(middle.begin()), std::make_move_iterator(middle.end()));
}

// The element lists of a drawing, moved out and back in around a copy of its other fields.
struct ElementLists {
    std::vector<elements::Arrow> arrows;
    std::vector<elements::TextBox> text_boxes;
    std::vector<elements::Circle> circles;
    std::vector<elements::Marker> vertical_markers;
    std::vector<elements::Marker> horizontal_markers;
    std::vector<elements::ReluctorWheelMarker> reluctor_markers;

    // A list left out of this swap would be copied whole within rest_ instead of being shared.
    void swap_with(DrawingState& d) {
        std::swap(arrows, d.arrows);
        std::swap(text_boxes, d.text_boxes);
        std::swap(circles, d.circles);
        std::swap(vertical_markers, d.intermediate_vertical_markers);
        std::swap(horizontal_markers, d.intermediate_horizontal_markers);
        std::swap(reluctor_markers, d.intermediate_reluctor_wheel_markers);
    }
};

// Sets `d`'s element lists aside for as long as it lives (also when a copy throws).
class ListsAside {
public:
    explicit ListsAside(DrawingState& d) : d_(d) { lists_.swap_with(d_); }
    ~ListsAside() { lists_.swap_with(d_); }
    ListsAside(const ListsAside&) = delete;
    ListsAside& operator=(const ListsAside&) = delete;

private:
    DrawingState& d_;
    ElementLists lists_;
};

}  // namespace

DrawingSnapshot DrawingSnapshot::take(DrawingState& current, const DrawingSnapshot* like) {
    DrawingSnapshot s;
    {
        // The inner scope puts the lists back before share reads them.
        ListsAside aside(current);
        s.rest_ = current;
    }
    s.arrows_ = share(current.arrows, like ? &like->arrows_ : nullptr);
    s.text_boxes_ = share(current.text_boxes, like ? &like->text_boxes_ : nullptr);
    s.circles_ = share(current.circles, like ? &like->circles_ : nullptr);
    s.vertical_markers_ = share(current.intermediate_vertical_markers, like ? &like->vertical_markers_ : nullptr);
    s.horizontal_markers_ = share(current.intermediate_horizontal_markers, like ? &like->horizontal_markers_ : nullptr);
    s.reluctor_markers_ = share(current.intermediate_reluctor_wheel_markers, like ? &like->reluctor_markers_ : nullptr);
    return s;
}

void DrawingSnapshot::restore_into(DrawingState& current) const {
    {
        ListsAside aside(current);
        // rest_ has empty lists, so this assignment would wipe the live elements if they were not
        // aside; restore needs them to match against.
        current = rest_;
    }
    restore(current.arrows, arrows_);
    restore(current.text_boxes, text_boxes_);
    restore(current.circles, circles_);
    restore(current.intermediate_vertical_markers, vertical_markers_);
    restore(current.intermediate_horizontal_markers, horizontal_markers_);
    restore(current.intermediate_reluctor_wheel_markers, reluctor_markers_);
}

DrawingState DrawingSnapshot::to_drawing() const {
    DrawingState d = rest_;
    // d starts with empty lists here, so nothing matches and every element is copied in.
    restore_into(d);
    return d;
}

}  // namespace interaction
