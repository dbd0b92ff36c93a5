#include "app/cases/storage_switch.hpp"

#include <atomic>
#include <variant>
#include <vector>

#include "cases/api/failure_marker.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "cases/sync/wipe_take_back.hpp"
#include "i18n/messages.hpp"
#include "settings/settings_file.hpp"
#include "settings/storage_mode.hpp"
#include "settings/store_operations.hpp"
#include "util/logging.hpp"
#include "util/repaint.hpp"

namespace app {

namespace {

namespace cs = cases::sync;

std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
        if (!out.empty()) out.push_back(' ');
        out += l;
    }
    return out;
}

std::string tr(std::string_view id) { return i18n::messages::tr_display(id); }

StorageOutcome attention(std::string notice) { return {tr("tip-buttons"), std::move(notice)}; }

}  // namespace

StorageOutcome promote_outcome(const std::optional<cs::PushReport>& report) {
    if (!report) return attention(tr("storage-promote-error"));
    if (std::holds_alternative<cs::PushDeferred>(*report)) return attention(tr("storage-promote-blocked"));
    const auto& r = std::get<cs::PushDone>(*report);
    std::vector<std::string> lines;
    using i18n::messages::tr_display;
    if (r.cases_queued > 0) lines.push_back(tr_display("storage-promote-done", {{"cases", r.cases_queued}, {"media", r.media_staged}}));
    if (r.failed > 0) lines.push_back(tr_display("storage-promote-failed", {{"count", r.failed}}));
    if (r.unverified > 0) lines.push_back(tr_display("storage-promote-unverified", {{"count", r.unverified}}));
    if (lines.empty()) return {tr("storage-promote-none"), std::nullopt};
    if (r.failed > 0 || r.unverified > 0) return attention(join(lines));
    return {join(lines), std::nullopt};
}

StorageOutcome wipe_outcome(const std::optional<cs::WipeReport>& report) {
    if (!report) return attention(tr("storage-wipe-error"));
    using i18n::messages::tr_display;
    std::vector<std::string> lines;
    if (report->cases > 0) {
        lines.push_back(tr_display("storage-wipe-done", {{"cases", report->cases}}));
    } else if (report->vehicles == 0 && report->kept == 0) {
        lines.push_back(tr("storage-wipe-none"));
    }
    if (report->pending) lines.push_back(tr("storage-wipe-later"));
    if (report->kept > 0) lines.push_back(tr_display("storage-wipe-kept", {{"count", report->kept}}));
    if (report->kept > 0) return attention(join(lines));
    return {join(lines), std::nullopt};
}

std::optional<cs::HydrateReport> drain_hydrate(HydrateJob& job) {
    for (;;) {
        auto next = job.messages.try_recv();
        if (next.is_closed()) return cs::HydrateFailed{"the download ended without a result"};
        if (!next.has_value()) return std::nullopt;
        if (const auto* p = std::get_if<cs::HydrateProgress>(&*next.value)) {
            job.done = p->done;
            job.total = p->total;
            continue;
        }
        return std::move(*next.value);
    }
}

StorageOutcome choice_outcome(const std::optional<util::Status>& saved, std::string_view hint_id) {
    if (saved && *saved) {
        if (hint_id.empty()) return {};
        return {tr(hint_id), std::nullopt};
    }
    const std::string why = saved ? saved->error() : "the save ended without a result";
    return attention(i18n::messages::tr_display("storage-choice-not-applied", {{"error", why}}));
}

util::Receiver<util::Status> save_chosen_storage_mode(settings::CaseStorageMode mode) {
    // What a choice that cannot be applied goes back to: the mode in force as the user chose, in
    // whichever window.
    const auto before = settings::case_storage_mode_now();
    settings::set_case_storage_mode(mode);
    // The toolbar says when cloud storage has no account to send with: it follows the mode now.
    cs::start_outbox_scan();
    auto [sender, receiver] = util::make_channel<util::Status>();
    // Counted now, on the UI thread: a mark written after this choice is not the one it declines.
    settings::save_settings_in_background([marks = cs::wipe_marks_written(), mode, before, outcome = sender]() mutable {
        auto applied = cs::apply_storage_choice_to_wipe(marks);
        if (!applied) {
            // Saved beside the mark, the choice would be undone by the next start's wipe, or left
            // half done: it is not saved, and taken back here so that no later save writes it.
            util::logger("app").warn("storage mode chosen, not applied: {}", applied.error());
            settings::take_back_case_storage_mode(mode, before);
            cs::start_outbox_scan();
        }
        (void)outcome.send(applied);
        util::request_repaint();
        return applied.has_value();
    });
    return std::move(receiver);
}

void choose_storage_mode(StorageSwitchState& s, settings::CaseStorageMode mode, std::string hint_id) {
    s.choice_save = ChoiceSave{save_chosen_storage_mode(mode), std::move(hint_id)};
}

std::optional<StorageOutcome> poll_choice_save(StorageSwitchState& s) {
    if (!s.choice_save) return std::nullopt;
    auto next = s.choice_save->outcome.try_recv();
    if (next.is_empty()) return std::nullopt;
    StorageOutcome outcome = choice_outcome(next.value, s.choice_save->hint_id);
    s.choice_save.reset();
    return outcome;
}

namespace {

// Set by a take-over on its own thread, taken by the frame.
std::atomic<bool> g_wipe_resume_requested{false};

}  // namespace

void ask_wipe_resume_again() {
    g_wipe_resume_requested.store(true);
    util::request_repaint();
}

bool take_wipe_resume_request() { return g_wipe_resume_requested.exchange(false); }

bool wipe_offered(uint64_t mark, uint64_t now) { return !cases::api::recently_unreachable(mark, now); }

}  // namespace app
