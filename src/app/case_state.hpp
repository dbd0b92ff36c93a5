#pragma once
// The App's open case: the case itself and whether the canvas has been saved into it.

#include <cstdint>
#include <optional>

#include "app/current_case.hpp"

namespace app {

struct CaseState {
    std::optional<CurrentCase> current_case;
    // The open case has captures and the drawing differs from the one last saved.
    bool drawing_dirty = false;
    std::optional<uint64_t> saved_drawing_hash;  // content hash of the drawing as last saved

    // The drawing with this content hash counts as saved: no unsaved change.
    void drawing_saved(uint64_t content_hash) {
        saved_drawing_hash = content_hash;
        drawing_dirty = false;
    }
};

}  // namespace app
