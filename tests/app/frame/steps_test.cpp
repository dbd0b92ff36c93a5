// The order of one frame, with a fake that records which steps ran.

#include "app/frame/steps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace app {
namespace {

// Each step only appends its number to `ran`, so the vector afterwards is the order in which
// run_frame_steps called them. The three queries answer from plain flags, which lets a test choose
// the state that ends a frame early.
class RecordingSteps final : public FrameSteps {
public:
    bool splash = false;
    bool prompt = false;
    bool recording = false;
    std::vector<int> ran;

    bool splash_active() const override { return splash; }
    bool language_prompt_waiting() const override { return prompt; }
    bool recording_active() const override { return recording; }

    void first_frame_setup(Frame&) override { ran.push_back(1); }
    void run_splash(Frame&) override { ran.push_back(2); }
    void size_main_window(Frame&) override { ran.push_back(3); }
    void take_window_handle(Frame&) override { ran.push_back(4); }
    void apply_pending_window_state(Frame&) override { ran.push_back(5); }
    void bring_to_front(Frame&) override { ran.push_back(6); }
    void poll_cloud_clip(Frame&) override { ran.push_back(7); }
    void open_pending_video(Frame&) override { ran.push_back(8); }
    void remove_handover_file(Frame&) override { ran.push_back(9); }
    void show_language_prompt(Frame&) override { ran.push_back(10); }
    void update_title(Frame&) override { ran.push_back(11); }
    void run_capture_command(Frame&) override { ran.push_back(12); }
    void show_upload_status(Frame&) override { ran.push_back(13); }
    void update_recording(Frame&) override { ran.push_back(14); }
    void run_top_bar_jobs(Frame&) override { ran.push_back(15); }
    void run_top_panels(Frame&) override { ran.push_back(16); }
    void run_canvas_prelude(Frame&) override { ran.push_back(17); }
    void run_canvas_actions(Frame&) override { ran.push_back(18); }
    void run_canvas_upkeep(Frame&) override { ran.push_back(19); }
    void central_panel(Frame&) override { ran.push_back(20); }
    void run_canvas_overlays(Frame&) override { ran.push_back(21); }
    void host_dialogs(Frame&) override { ran.push_back(22); }
    void run_modals(Frame&) override { ran.push_back(23); }
    // 230 and 231 mark two steps that run between 23 and 24, so the recorded numbers do not simply
    // rise; steps_up_to puts them in the same place.
    void run_storage_jobs(Frame&) override { ran.push_back(230); }
    void sync_main_window_state(Frame&) override { ran.push_back(231); }
    void run_end_of_frame(Frame&) override { ran.push_back(24); }
};

// Builds the expected order from 1 to `last` without the skipped numbers. The pair 230, 231
// follows 23 whenever the loop gets that far, even if 23 itself is skipped: up to 24 the list ends
// 23, 230, 231, 24, while up to 14 it has neither.
std::vector<int> steps_up_to(int last, std::vector<int> skipped = {}) {
    std::vector<int> v;
    for (int i = 1; i <= last; ++i) {
        if (std::find(skipped.begin(), skipped.end(), i) == skipped.end()) v.push_back(i);
        if (i == 23) v.insert(v.end(), {230, 231});
    }
    return v;
}

TEST(FrameSteps, EachPhaseRunsItsStepsInOrderAndEndsWhereItShould) {
    struct Case {
        const char* name;
        bool splash, prompt, recording;
        std::vector<int> expected;
    };
    // Rows with several flags set also fix the precedence: the splash wins over the prompt and the
    // recording, and the prompt wins over the recording. In a full frame 2, 10 and 14 are left
    // out, since each belongs to a state that is off.
    const Case cases[] = {
        {"full frame", false, false, false, steps_up_to(24, {2, 10, 14})},
        {"splash: steps 1 and 2 only", true, true, true, {1, 2}},
        {"language prompt ends at step 10", false, true, true, steps_up_to(10, {2})},
        {"recording ends at step 14", false, false, true, steps_up_to(14, {2, 10})},
    };
    for (const auto& c : cases) {
        // A new recorder for each row keeps the steps of the previous one out of `ran`.
        RecordingSteps s;
        s.splash = c.splash;
        s.prompt = c.prompt;
        s.recording = c.recording;
        // The fake's steps never look at the Frame, so a null pointer and a default input are
        // enough here.
        FrameContext ctx(nullptr, Clock::now(), 0.0, 0, false);
        FrameInput input;
        Frame f{ctx, input};
        run_frame_steps(s, f);
        EXPECT_EQ(s.ran, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace app
