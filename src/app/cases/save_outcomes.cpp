// What the save jobs leave for the status line (step 13 of the frame): a save job's outcome
// replaces the "saving" line with its success message, or with its error; a picture a job could
// not store is forgotten by the open case. Then the upload outcome flags, one per frame.

#include <algorithm>

#include "app/app.hpp"
#include "app/cases/background_copy_job.hpp"
#include "cases/sync/sync_counts.hpp"
#include "i18n/messages.hpp"

namespace app {

// Media a job could not store are forgotten by the open case, so no later save names them.
void App::forget_unstored_media(const std::string& case_uuid, const std::vector<std::string>& media_ids) {
    auto& c = case_state.current_case;
    if (!c || c->case_uuid != case_uuid || media_ids.empty()) return;
    auto listed = [&](const std::optional<std::string>& id) {
        return id && std::ranges::find(media_ids, *id) != media_ids.end();
    };
    for (CaptureEntry& e : c->captures) {
        if (listed(e.media_uuid)) {
            e.media_uuid.reset();
            e.background_media_uuid.reset();
        }
        if (listed(e.background_media_uuid)) e.background_media_uuid.reset();
    }
}

void App::poll_save_jobs() {
    for (auto it = case_state.save_jobs.begin(); it != case_state.save_jobs.end();) {
        auto outcome = it->job.poll();
        if (!outcome) {
            ++it;
            continue;
        }
        std::optional<std::string> error;
        std::optional<cases::CaseDetail> stored;
        if (!*outcome) {
            error = outcome->error();
        } else {
            error = (*outcome)->error;
            forget_unstored_media(it->case_uuid, (*outcome)->unstored_media);
            stored = std::move((*outcome)->stored);
        }
        if (error) {
            canvas.set_hint("save-case-save-error", {{"error", *error}});
        } else if (canvas.status_line() == i18n::messages::tr("save-case-saving")) {
            // A message written after the save (a failed capture) stays.
            canvas.set_hint(it->done_message);
        }
        const std::string case_uuid = it->case_uuid;
        const uint64_t as_of = it->store_change;
        it = case_state.save_jobs.erase(it);
        // The job ran the case drain, which may have delivered the case.
        case_state.server_id.invalidate();
        change_ended(case_uuid, stored, as_of);
    }
    for (auto it = case_state.background_copies.begin(); it != case_state.background_copies.end();) {
        auto outcome = it->job.poll();
        if (!outcome) {
            ++it;
            continue;
        }
        if (!*outcome) {
            // The capture keeps no background it does not have, and neither does its record.
            forget_unstored_media(it->case_uuid, {it->media_id});
            if (auto& c = case_state.current_case; c && c->case_uuid == it->case_uuid) {
                (void)note_store_change();
                case_state.background_drops.push_back(
                    {start_forget_background_in_record(case_store.mirror, c->to_case_detail(), it->capture_uuid,
                                                       it->media_id),
                     it->case_uuid});
            }
        }
        it = case_state.background_copies.erase(it);
    }
    for (auto it = case_state.background_drops.begin(); it != case_state.background_drops.end();) {
        if (!it->job.poll()) {
            ++it;
            continue;
        }
        const std::string case_uuid = it->case_uuid;
        it = case_state.background_drops.erase(it);
        change_ended(case_uuid, std::nullopt, 0);
    }
}

}  // namespace app
