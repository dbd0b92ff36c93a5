#pragma once
// What a start does with the mark of a remote wipe an earlier run left (wipe_mark.hpp).

#include <functional>

namespace cases::sync {

// True when the wipe is to run again, which is when this process drains the outboxes, the
// storage mode is local-only, the mirror opens and the mark was not declined.
//
// A declined mark is finished in whichever window finds it (wipe_take_back.hpp): its deletions
// are taken back and the mark removed; when that cannot run now, a later start does it. A mark
// found under another storage mode than local-only is declined and finished the same way: the
// switch to local-only storage was never saved (nothing was queued yet), or the cloud mode was
// chosen and saved beside it. The mark is dropped, and nothing runs, when `local_data_replaced`
// answers true (a new data key or a replaced mirror: the cases downloaded before the wipe are not
// readable here, and the cloud copies are the only ones left; it is asked only when a mark is
// found), or when the mirror's case data is not the generation the mark names (replaced since).
// A window that does not drain leaves an undeclined mark to the one that does, or to itself once
// it takes the outboxes over and asks again; a mirror that does not open leaves it to a later
// start. Blocking: file and mirror work, for a worker.
[[nodiscard]] bool wipe_to_resume(const std::function<bool()>& local_data_replaced);

}  // namespace cases::sync
