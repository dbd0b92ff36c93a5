// Step 13 of the frame: the save jobs' results, then the media drain's one-shot notices on the
// status line: at most one a frame, in a fixed order of importance (quota, failure, upload,
// no cloud account (once per run), offline).

#include "app/app.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/sync_counts.hpp"
#include "i18n/messages.hpp"
#include "ui/toolbar/groups.hpp"

namespace app {

void App::show_upload_status(Frame&) {
    poll_save_jobs();
    cases::sync::MediaNotices& n = cases::sync::media_notices();
    namespace m = i18n::messages;
    if (n.quota.exchange(false)) {
        std::string text = m::tr("cloud-upload-quota");
        if (auto usage = ui::toolbar::storage_usage_text()) text += " (" + *usage + ")";
        canvas.status_hint = std::move(text);
    } else if (n.failed.exchange(false)) {
        canvas.status_hint = m::tr("cloud-upload-failed");
    } else if (n.uploaded.exchange(false)) {
        const uint32_t left = n.remaining.load();
        if (left == 0) {
            canvas.status_hint = m::tr("cloud-upload-done");
        } else {
            i18n::MessageArgs args;
            args.set("count", static_cast<int64_t>(left));
            canvas.status_hint = m::tr("cloud-uploading-count", args);
        }
    } else if (!notices.no_account_told && cases::sync::sync_counts().no_account.load()) {
        // Once per run: the tooltip of the save button keeps saying it.
        notices.no_account_told = true;
        n.offline.store(false);
        canvas.status_hint = m::tr("cloud-no-account");
    } else if (n.offline.exchange(false)) {
        canvas.status_hint = m::tr("cloud-upload-queued-offline");
    }
}

}  // namespace app
