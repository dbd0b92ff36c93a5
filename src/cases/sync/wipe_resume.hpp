#pragma once
// What a start does with the mark of a remote wipe an earlier run left (wipe_mark.hpp).

#include <functional>

namespace cases::sync {

// True when the wipe is to run again, which is when this process drains the outboxes, the
// storage mode is local-only, the mirror opens and the mark was not declined.
//
// Whether the cases the mark began on are still here comes first, declined or not: the mark is
// dropped with every deletion its wipe queued (discard_wipe), and nothing runs, when
// `local_data_replaced` answers true (a new data key or a replaced mirror: the cases downloaded
// before the wipe are not readable here, and the cloud copies are the only ones left), or when the
// mirror's case data is not the generation the mark names (replaced since). A take-back would
// keep the deletions of cases no longer here, as the user's own. Otherwise a declined mark is
// finished in whichever window finds it (wipe_take_back.hpp): its deletions are taken back and the
// mark removed; what cannot be decided now is left to a later start. A mark found under another
// storage mode than local-only is declined and finished the same way: the switch to local-only
// storage was never saved (nothing was queued yet), or the cloud mode was chosen and saved beside
// it. A window that does not drain leaves an undeclined mark to the one that does, or to itself
// once it takes the outboxes over and asks again; a mirror that does not open leaves the mark to
// a later start. `local_data_replaced` is asked only when a mark is to be acted on here. Blocking:
// file and mirror work (and, for a declined mark, cloud questions), for a worker.
[[nodiscard]] bool wipe_to_resume(const std::function<bool()>& local_data_replaced);

}  // namespace cases::sync
