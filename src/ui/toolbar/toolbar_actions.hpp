#pragma once
// ToolbarActions: what the user asked of the main toolbar in one frame. Every button only sets
// its flag (a flag already set stays set); the toolbar carries the requests out once, in a fixed
// order, after the whole row has been laid out (actions.hpp), so no button changes the drawing
// while the row is still being drawn. Created empty at the start of every frame.

namespace ui::toolbar {

struct ToolbarActions {
    bool insert_default_vertical_markers = false;            // 0
    bool insert_vertical_marker = false;                     // 1
    bool insert_default_horizontal_markers = false;          // 2
    bool insert_horizontal_marker = false;                   // 3
    bool insert_primary_reluctor_wheel_marker = false;       // 4
    bool insert_intermediate_reluctor_wheel_marker = false;  // 5
    bool undo = false;                                       // 6
    bool redo = false;                                       // 7
    bool remove_element = false;                             // 8
    bool save_screen = false;                                // 9
    bool save_case = false;                                  // 10
    bool open_case = false;                                  // 11
    bool view_diagnostics = false;                           // 12
    bool new_case = false;                                   // 13
    bool insert_arrow = false;                               // 14
    bool insert_text = false;                                // 15
    bool insert_circle = false;                              // 16
    bool open_settings = false;                              // 17
    bool pressure_waveform_overlays = false;                 // 18
    bool engine_animation = false;                           // 19
    bool waves_animation = false;                            // 20
    bool about = false;                                      // 21
    bool clear = false;                                      // 22
    bool record = false;                                     // 23

    // A request before which a selected element is let go: all but the case browser, the new
    // case and the recording, which leave the selection as it is.
    [[nodiscard]] bool leaves_selection() const {
        return insert_default_vertical_markers || insert_vertical_marker || insert_default_horizontal_markers ||
               insert_horizontal_marker || insert_primary_reluctor_wheel_marker ||
               insert_intermediate_reluctor_wheel_marker || undo || redo || remove_element || save_screen ||
               save_case || insert_arrow || insert_text || insert_circle || open_settings ||
               pressure_waveform_overlays || engine_animation || waves_animation || about || clear;
    }
};

}  // namespace ui::toolbar
