#pragma once
// The question asked when a diagnostic is picked while this window already holds a case or
// unsaved drawing: open it in a new window (a second process of the program) or in this one.
// The body leaves the answer in the state; the frame loop acts on it.

#include <cstdint>
#include <optional>
#include <string>

#include <imgui.h>

#include "ui/widgets/dialog_keys.hpp"

namespace ui {

struct OpenTargetChoice {
    std::string diagnostic_id;
    bool new_window = false;

    friend bool operator==(const OpenTargetChoice&, const OpenTargetChoice&) = default;
};

struct OpenTargetDialog {
    std::optional<std::string> diagnostic_id;  // waiting for the answer
    std::optional<OpenTargetChoice> answer;    // taken by the frame loop
    bool open = false;
    bool cancelled = false;   // dismissed; taken by the frame loop, which shows the browser again
    uint8_t fit_frames = 0;   // frames left in which the window takes the size of its content

    // Puts the question for `id` (an earlier question and answer are dropped).
    void ask(std::string id);
};

namespace open_target_dialog {

inline constexpr uint64_t kViewportId = 0x5156'0000'0000'0a23ULL;
inline const ImVec2 kInnerSize{360.0f, 120.0f};

// The body, once per frame while open. While the window fits itself to its content (the first
// two frames after a question) the content is laid out but neither seen nor clickable. Returns
// whether another frame is wanted at once.
bool show(OpenTargetDialog& d, const DialogKeys& keys);

// What the buttons do.
void choose(OpenTargetDialog& d, bool new_window);
void cancel(OpenTargetDialog& d);

}  // namespace open_target_dialog

}  // namespace ui
