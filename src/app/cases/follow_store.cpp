// The open case follows the store: another window's edit, a copy of the case the cloud filed
// here, or this window's own save may have changed its stored version, which every save builds
// on (saved_version.hpp). The window's title and forms show the case as the store holds it:
// read again on a worker when the window takes the keyboard back, after this window filed a
// vehicle's detail or a refresh of the case and after its edits, and taken from what a save job
// of it stored. Neither touches the canvas's drawing or backdrop.

#include <algorithm>

#include "app/app.hpp"
#include "app/cases/open.hpp"

namespace app {

uint64_t App::note_store_change() {
    ++case_state.worker.store_changes;
    return store_change_count();
}

uint64_t App::store_change_count() const {
    return case_state.worker.store_changes + case_state.browser_edits.pushed();
}

bool App::open_case_changing() const {
    const auto& open = case_state.current_case;
    if (!open) return false;
    const auto of_open = [&](const auto& job) { return job.case_uuid == open->case_uuid; };
    return std::ranges::any_of(case_state.save_jobs, of_open) || std::ranges::any_of(video.uploads, of_open) ||
           std::ranges::any_of(case_state.background_drops, of_open) || !case_state.browser_edits.idle();
}

void App::follow_store() {
    const auto& open = case_state.current_case;
    // A change under way reads the store once it has ended.
    if (!open || open_case_changing()) return;
    CachedCaseRead read = start_cached_case_read(case_store.mirror, "local-d-" + open->case_uuid);
    case_state.worker.follow_read = FollowRead{open->case_uuid, store_change_count(), std::move(read.job)};
}

void App::change_ended(const std::string& case_uuid, const std::optional<cases::CaseDetail>& stored, uint64_t as_of) {
    auto& open = case_state.current_case;
    if (!open || open->case_uuid != case_uuid || open_case_changing()) return;
    if (stored && stored->client_uuid == case_uuid && as_of == store_change_count()) {
        open = follow_stored_version(*open, *stored);
        return;
    }
    follow_store();
}

}  // namespace app
