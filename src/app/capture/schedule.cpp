/*
 * Decides once per frame whether a waiting screen copy may be taken now. Each wait ends only when
 * both its frame count and its time are met, so neither fast nor slow frames release a copy early.
 * The functions change only the state handed to them; the caller carries out the returned action
 * or saves the returned capture.
 */
#include "app/capture/schedule.hpp"

#include <utility>

namespace app {

bool DeferredAction::take_if_due(double now) {
    if (!pending) return false;
    count_frame();
    // Deferred at 1.00 with delay 0.18, at 5 frames a second: the frame at 1.20 is past due but
    // only the first counted, so the one at 1.60 runs it.
    if (frames >= kDeferredFrames && now >= due) {
        clear();
        return true;
    }
    return false;
}

CaptureCommandAction capture_command_step(bool& requested, CaptureCommandState& state, const CaptureCommandInputs& in) {
    if (requested) {
        requested = false;
        if (!in.storage_mode_chosen) return CaptureCommandAction::OpenStorageChoice;
        if (state.request.pending) {
            if (state.queued < UINT32_MAX) ++state.queued;
            return CaptureCommandAction::Wait;
        }
        if (!in.capture_pending && !in.video_background && !in.strip_on_screen && !in.notice_on_screen &&
            !in.editing_state_shown) {
            return CaptureCommandAction::CaptureNow;
        }
        state.request.defer(in.now, kCaptureRequestDelay);
        return CaptureCommandAction::Wait;
    }
    if (!state.request.pending) return CaptureCommandAction::None;
    if (in.capture_pending) {
        // The previous capture still waits for its second copy: keep counting, due or not.
        state.request.count_frame();
        return CaptureCommandAction::Wait;
    }
    if (!state.request.take_if_due(in.now)) return CaptureCommandAction::Wait;
    if (state.queued > 0) {
        // The queued request begins its own wait here, so request.pending stays true beside
        // CaptureNow.
        --state.queued;
        state.request.defer(in.now, kCaptureRequestDelay);
    }
    return CaptureCommandAction::CaptureNow;
}

std::optional<PendingCapture> store_pending_capture(std::optional<PendingCapture>& slot, platform::CapturedImage image,
                                             bool from_capture_command, double now) {
    std::optional<PendingCapture> displaced = std::move(slot);
    slot = PendingCapture{std::move(image), now + kSecondCopyDelay, 0, from_capture_command, true, {}};
    return displaced;
}

std::optional<PendingCapture> take_due_capture(std::optional<PendingCapture>& slot, double now) {
    if (!slot) return std::nullopt;
    if (slot->frames < UINT32_MAX) ++slot->frames;
    if (slot->frames < kDeferredFrames || now < slot->due) return std::nullopt;
    std::optional<PendingCapture> due = std::move(slot);
    // Moving from an optional leaves it engaged; without the reset the slot would still count as
    // pending.
    slot.reset();
    return due;
}

}  // namespace app
