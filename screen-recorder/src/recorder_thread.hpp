#pragma once
// The recorder thread's body, apart from the thread handling of Recorder.

#include <atomic>
#include <functional>

#include "screen-recorder/src/clock.hpp"
#include "screen-recorder/src/recorder.hpp"

namespace screen_recorder {

// Captures, encodes and finishes one recording. `signal_ready` is called once capture runs,
// the first frame has arrived and the encoder is ready; the loop then runs until `stop` is
// set or the frame limit is reached.
[[nodiscard]] RecResult<RecordingSummary> recorder_thread_main(const RecorderConfig& config,
                                                               const std::atomic<bool>& stop,
                                                               const std::function<void()>& signal_ready,
                                                               Clock& clock);

// Whether QUORVALEN_ADAPTER (`value`, null when unset) asks for software rendering: "warp" in
// any letter case, exactly four letters. The recorder then skips the hardware encoder.
[[nodiscard]] bool adapter_forces_software(const char* value);

}  // namespace screen_recorder
