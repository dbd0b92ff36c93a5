#pragma once
// The case worker channel: every "cases-read" job posts its result here, and the frame takes
// all waiting results once per frame. Each open of a diagnostic, each edit of one and each plate
// lookup of the save form gets a new number; a result carrying an older number belongs to a
// choice the user has since replaced and is dropped. The mirror's own answers to an open, an edit
// and a plate lookup come from one "cases-read" read each: the mirror may be held by a sync pass
// for as long as its network calls take, so the frame never reads it. A newer request of the same
// kind replaces the read that is pending, and the older answer is dropped with it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cases/sync/case_ui_message.hpp"
#include "cases/sync/read_jobs.hpp"
#include "cases/sync/vehicle_records.hpp"
#include "util/background_job.hpp"
#include "util/channel.hpp"

namespace app {

// The mirror's cached record of the diagnostic `id`, being read for an open or an edit
// (`generation`: the open's or the edit request's number); the job gives none when the mirror
// holds no readable record.
struct CachedCaseRead {
    std::string id;
    uint64_t generation = 0;
    util::BackgroundJob<util::Result<std::optional<cases::CaseDetail>>> job;
};

// The open case read again from the store (App::follow_store), after this window's change
// `as_of` of it (CaseWorker::store_changes).
struct FollowRead {
    std::string case_uuid;
    uint64_t as_of = 0;
    util::BackgroundJob<util::Result<std::optional<cases::CaseDetail>>> job;
};

// What the mirror knows of a plate typed in the save form: its first vehicle and that vehicle's
// problems (none when the mirror holds no detail of it).
struct PlateMatch {
    std::optional<cases::VehicleSummary> vehicle;
    std::optional<std::vector<cases::ProblemView>> problems;
};

// The save form's plate (normalised) being looked up in the mirror, for `request`.
struct PlateRead {
    std::string plate;
    uint64_t request = 0;
    util::BackgroundJob<util::Result<PlateMatch>> job;
};

[[nodiscard]] CachedCaseRead start_cached_case_read(const cases::mirror::SharedConnection& mirror, std::string id,
                                                    uint64_t generation = 0);
[[nodiscard]] PlateRead start_plate_read(const cases::mirror::SharedConnection& mirror, std::string plate,
                                         uint64_t request);

struct CaseWorker {
    cases::sync::CaseUiSender tx;
    util::Receiver<cases::sync::CaseUiMessage> rx;
    uint64_t open_generation = 0;  // one more for every open of a diagnostic
    // The open whose diagnostic was last edited through the save form, or saved into, while it
    // was open: what that open's refresh fetched may be older than the change.
    uint64_t edited_open = 0;
    uint64_t plate_request = 0;    // one more for every plate lookup of the save form
    uint64_t edit_request = 0;     // one more for every edit of a diagnostic the browser asks for
    // One more for every vehicle-list or vehicle-detail load of the browser: a newer load of
    // either kind makes every older answer stale.
    uint64_t browser_generation = 0;
    // One more for every change of the open case's stored version this window starts (a save,
    // a clip, an edit): a read of the store begun before one no longer follows it.
    uint64_t store_changes = 0;
    // The mirror reads the frame has asked for and not yet taken.
    std::optional<FollowRead> follow_read;
    std::optional<CachedCaseRead> open_read;
    std::optional<CachedCaseRead> edit_read;
    std::optional<PlateRead> plate_read;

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
    uint64_t edited_open = 0;  // CaseWorker::edited_open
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
// latest open, changed, is still the open case, is not stale (older than a change made here
// while it was on its way), the open case was not edited or saved since the refresh began, and
// neither the drawing nor, as the job found when it posted, the outboxes hold unsent work of it.
// Failures show nothing (the cached copy stays).
[[nodiscard]] CaseResultOutcome case_refreshed_outcome(cases::sync::CaseRefreshMessage m, const OpenCaseView& view);

// The first vehicle of a plate lookup of the latest request whose normalised plate equals the
// plate looked up; none for an error, a stale request or no match.
[[nodiscard]] std::optional<cases::VehicleSummary> plate_lookup_match(cases::sync::VehicleLookupMessage m,
                                                                     uint64_t current_request);

}  // namespace app
