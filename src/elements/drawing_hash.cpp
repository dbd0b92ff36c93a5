// Change detection for the drawing: the hash of its text form with every highlight off, so that
// hovering a marker, or a marker left highlighted when the pointer went elsewhere, is no change.

#include "elements/drawing.hpp"
#include "util/siphash.hpp"

namespace elements {

uint64_t DrawingState::content_hash() const {
    std::string text;
    text.reserve(128);
    if (has_highlights()) {
        without_highlights().to_json(text);
    } else {
        to_json(text);
    }
    // SipHash-1-3, both keys 0, over the bytes alone.
    return util::siphash13(std::string_view(text));
}

}  // namespace elements
