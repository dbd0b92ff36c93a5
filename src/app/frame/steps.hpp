#pragma once
// The order of one frame. run_frame_steps calls the steps of a FrameSteps in their fixed order;
// three conditions end the frame early (the splash, the language prompt, a running recording),
// and the remaining steps are then not run. A step without such a condition checks its own
// condition and returns when there is nothing to do.

#include "app/frame/host.hpp"
#include "app/frame/input.hpp"

namespace app {

// The frame being run, handed to every step.
struct Frame {
    FrameContext& ctx;
    const FrameInput& input;
};

class FrameSteps {
public:
    virtual ~FrameSteps() = default;

    // The three conditions that end a frame early.
    [[nodiscard]] virtual bool splash_active() const = 0;
    [[nodiscard]] virtual bool language_prompt_waiting() const = 0;  // open and not yet confirmed
    [[nodiscard]] virtual bool recording_active() const = 0;

    virtual void first_frame_setup(Frame& f) = 0;           // 1
    virtual void run_splash(Frame& f) = 0;                  // 2, ends the frame
    virtual void size_main_window(Frame& f) = 0;            // 3
    virtual void take_window_handle(Frame& f) = 0;          // 4
    virtual void apply_pending_window_state(Frame& f) = 0;  // 5
    virtual void bring_to_front(Frame& f) = 0;              // 6
    virtual void poll_cloud_clip(Frame& f) = 0;             // 7
    virtual void open_pending_video(Frame& f) = 0;          // 8
    virtual void remove_handover_file(Frame& f) = 0;        // 9
    virtual void show_language_prompt(Frame& f) = 0;        // 10, ends the frame
    virtual void update_title(Frame& f) = 0;                // 11
    virtual void run_capture_command(Frame& f) = 0;         // 12
    virtual void show_upload_status(Frame& f) = 0;          // 13
    virtual void update_recording(Frame& f) = 0;            // 14, ends the frame
    virtual void run_top_bar_jobs(Frame& f) = 0;            // 15
    virtual void run_top_panels(Frame& f) = 0;              // 16
    virtual void run_canvas_prelude(Frame& f) = 0;          // 17
    virtual void run_canvas_actions(Frame& f) = 0;          // 18
    virtual void run_canvas_upkeep(Frame& f) = 0;           // 19
    virtual void central_panel(Frame& f) = 0;               // 20
    virtual void run_canvas_overlays(Frame& f) = 0;         // 21
    virtual void host_dialogs(Frame& f) = 0;                // 22
    virtual void run_modals(Frame& f) = 0;                  // 23
    virtual void run_storage_jobs(Frame& f) = 0;            // 23
    virtual void sync_main_window_state(Frame& f) = 0;      // 23
    virtual void run_end_of_frame(Frame& f) = 0;            // 24
};

void run_frame_steps(FrameSteps& steps, Frame& frame);

}  // namespace app
