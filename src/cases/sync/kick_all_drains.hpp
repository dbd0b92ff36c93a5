#pragma once
// A run of all drains on the calling thread, in the fixed order: vehicle (so that a plate
// change is sent before the cases it holds back), case, delete, problem, media. A drain busy
// elsewhere returns at once after leaving its rerun request. The run ends by publishing the
// count of queued changes.

namespace cases::sync {

void kick_all_drains();

}  // namespace cases::sync
