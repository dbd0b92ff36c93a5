#pragma once
// Cases whose media must wait for their payload. A save job stages a case's media before it
// queues the case's payload; it holds the case from before the staging until the payload is in
// the case outbox, and from then on the queued payload keeps the media waiting (the media drain
// sends no item of a case that is held or still queued). So no item goes out before the payload
// that lists its capture, even for a case the server has had for a while.
//
// The save may run in any window of the program, and the window that drains the outboxes may be
// another one: a hold is a file named after the case in "case-media-holds" of the configuration
// folder, under a lock that ends with the holding process (util/cross_process_hold.hpp), so a killed
// save holds nothing. A hold is also kept in this process's own registry, which answers alone
// when the file could not be made.
//
// A hold that ends with its save is followed by that save's drains (in a window that does not
// drain, by its wake of the window that does). A save killed while it held a case runs none: the
// drain that passed over the held media asks for a pass once the hold is gone (after_media_hold).

#include <functional>
#include <string>
#include <string_view>

#include "util/process_hold.hpp"
#include "util/cross_process_hold.hpp"

namespace cases::sync {

inline constexpr const char* kCaseMediaHoldsDir = "case-media-holds";

class CaseMediaHoldAllWindows {
public:
    CaseMediaHoldAllWindows() = default;  // holds nothing
    explicit CaseMediaHoldAllWindows(std::string case_client_uuid);

    // Ends the hold now.
    void release();

private:
    util::ProcessHold here_;
    util::CrossProcessHold everywhere_;
};

// Whether a hold on the case is alive in any window. Cheap for a case nobody holds (one failed
// open), so a drain asks it for every item it looks at.
[[nodiscard]] bool case_media_held_in_any_window(std::string_view case_client_uuid);

// Runs `run` on a thread of its own ("cases-hold-wait") once no other window holds the case:
// the thread waits in the kernel on the hold's lock, so nothing polls, and one thread waits per
// case however often this is asked. Nothing is started while this process holds the case
// itself: its save runs the drains when it lets go.
void after_media_hold(const std::string& case_client_uuid, std::function<void()> run);

}  // namespace cases::sync
