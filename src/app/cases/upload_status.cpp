// Step 13 of the frame: the save jobs' results, then the media drain's one-shot notices on the
// status line: at most one a frame, in a fixed order of importance (quota, failure, upload,
// no cloud account (once per run), offline).

#include "app/app.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/sync_counts.hpp"
#include "ui/toolbar/groups.hpp"

namespace app {

void App::show_upload_status(Frame&) {
    poll_save_jobs();
    cases::sync::MediaNotices& n = cases::sync::media_notices();
    if (n.quota.exchange(false)) {
        const auto usage = ui::toolbar::storage_usage_text();
        canvas.set_hint("cloud-upload-quota", {}, usage ? " (" + *usage + ")" : std::string());
    } else if (n.failed.exchange(false)) {
        canvas.set_hint("cloud-upload-failed");
    } else if (n.uploaded.exchange(false)) {
        const uint32_t left = n.remaining.load();
        if (left == 0) {
            canvas.set_hint("cloud-upload-done");
        } else {
            canvas.set_hint("cloud-uploading-count", {{"count", static_cast<int64_t>(left)}});
        }
    } else if (!notices.no_account_told && cases::sync::sync_counts().no_account.load()) {
        // Once per run: the tooltip of the save button keeps saying it.
        notices.no_account_told = true;
        n.offline.store(false);
        canvas.set_hint("cloud-no-account");
    } else if (n.offline.exchange(false)) {
        canvas.set_hint("cloud-upload-queued-offline");
    }
}

}  // namespace app
