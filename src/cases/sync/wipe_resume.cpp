/*
 * Decides at a start whether a wipe that was cut off runs again, and settles a mark that must not.
 * The checks run in order: are the cases still those it began on, was it declined, is storage
 * still local-only. Marks that fail one go to discard_wipe or finish_declined_wipe.
 */
#include "cases/sync/wipe_resume.hpp"

#include "cases/cloud_env.hpp"
#include "cases/sync/outbox_owner.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "cases/sync/wipe_take_back.hpp"
#include "settings/storage_mode.hpp"
#include "util/atomic_file.hpp"
#include "util/logging.hpp"

namespace cases::sync {

namespace {

void finish(const WipeMark& mark) {
    auto& log = util::logger("cases::sync");
    const auto finished = finish_declined_wipe(mark);
    // A result of false gets no line here: finish_declined_wipe has already logged how many
    // deletions still wait for an answer.
    if (!finished) {
        log.warn("a declined wipe of the cloud copies is taken back at a later start: {}", finished.error());
    } else if (*finished) {
        log.info("a declined wipe of the cloud copies was taken back");
    }
}

}  // namespace

bool wipe_to_resume(const std::function<bool()>& local_data_replaced) {
    auto path = wipe_mark_path();
    if (!path) return false;
    const bool owner = owns_outboxes();
    if (owner) (void)util::remove_stale_temporaries(*path);
    const auto found = read_wipe_mark();
    if (!found || (!found->declined && !owner)) return false;
    auto& log = util::logger("cases::sync");
    const auto discard = [&](const char* why) {
        log.warn("a wipe of the cloud copies was cut off, but {}; the cloud copies are kept", why);
        // Read afresh because discard_wipe removes the mark only if it still equals the one passed
        // in.
        const auto mark = read_wipe_mark();
        if (!mark) return;
        if (auto st = discard_wipe(*mark); !st) log.warn("{}", st.error());
    };
    if (local_data_replaced && local_data_replaced()) {
        discard("the cases here can no longer be read");
        return false;
    }
    // Another window may have declined or removed the mark while the callback ran, so the
    // decisions below use a new read.
    const auto mark = read_wipe_mark();
    if (!mark) return false;
    bool other_data = false;
    {
        // The connection is closed at the end of this block, before finish_declined_wipe opens one
        // of its own.
        auto db = cloud_env()->open_mirror();
        if (!db) {
            log.warn("a wipe of the cloud copies was cut off; it is taken up once the mirror opens");
            return false;
        }
        other_data = wipe_mark_of_other_data(*mark, *db);
    }
    if (other_data) {
        discard("the cases it began on were replaced since");
        return false;
    }
    if (mark->declined) {
        finish(*mark);
        return false;
    }
    // The mode as the user chose it last, in whichever window: a window open since before the
    // choice, taking the outboxes over from the window that made it, finishes the wipe.
    if (!settings::local_only_storage_now()) {
        log.info("a wipe of the cloud copies is marked under another storage mode; it does not run");
        // Passing the current count lets the decline through unless this process starts a new wipe
        // before the lock is taken; the result is then empty and nothing is finished.
        auto declined = record_wipe_declined(wipe_marks_written());
        if (!declined) log.warn("{}", declined.error());
        else if (*declined) finish(**declined);
        return false;
    }
    log.info("a wipe of the cloud copies was cut off; it runs again");
    return true;
}

}  // namespace cases::sync
