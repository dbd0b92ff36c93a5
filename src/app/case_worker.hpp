#pragma once
// The case worker channel: every "cases-read" job posts its result here, and the frame takes
// all waiting results once per frame. Each open of a diagnostic and each plate lookup of the
// save form gets a new number; a result carrying an older number belongs to a choice the user
// has since replaced and is dropped.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cases/sync/case_ui_message.hpp"
#include "cases/sync/read_jobs.hpp"
#include "util/channel.hpp"

namespace app {

struct CaseWorker {
    cases::sync::CaseUiSender tx;
    util::Receiver<cases::sync::CaseUiMessage> rx;
    uint64_t open_generation = 0;  // one more for every open of a diagnostic
    uint64_t plate_request = 0;    // one more for every cloud plate lookup of the save form
    // One more for every vehicle-list or vehicle-detail load of the browser: a newer load of
    // either kind makes every older answer stale.
    uint64_t browser_generation = 0;

    CaseWorker() {
        auto [s, r] = util::make_channel<cases::sync::CaseUiMessage>();
        tx = std::move(s);
        rx = std::move(r);
    }
};

// What the frame knows when a fetched diagnostic arrives.
struct OpenCaseView {
    uint64_t open_generation = 0;
    const std::string* open_case_uuid = nullptr;  // none: no case open
    bool drawing_unsaved = false;
    // Local changes of the case (a queued payload or media) still wait to be sent.
    std::function<bool(std::string_view case_uuid)> pending_local;
};

// What to do with a fetched diagnostic: put a record onto the canvas, and/or show a message.
struct CaseResultOutcome {
    std::optional<cases::CaseDetail> apply;
    std::optional<std::string> hint;  // message id
};

// A diagnostic fetched for opening: applied when it belongs to the latest open; a failure
// shows "open-case-offline-uncached" (no answer from the server) or "open-case-load-failed".
[[nodiscard]] CaseResultOutcome case_fetched_outcome(cases::sync::CaseDetailMessage m, const OpenCaseView& view);

// A cached diagnostic fetched again after it was shown: applied only when it belongs to the
// latest open, changed, is still the open case, and neither the drawing nor the outboxes hold
// unsent work of it. Failures show nothing (the cached copy stays).
[[nodiscard]] CaseResultOutcome case_refreshed_outcome(cases::sync::CaseRefreshMessage m, const OpenCaseView& view);

// The first vehicle of a plate lookup of the latest request whose normalised plate equals the
// plate looked up; none for an error, a stale request or no match.
[[nodiscard]] std::optional<cases::VehicleSummary> plate_lookup_match(cases::sync::VehicleLookupMessage m,
                                                                     uint64_t current_request);

}  // namespace app
