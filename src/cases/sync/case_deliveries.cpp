/*
 * Gathers acknowledged cases and settles them in batches. add(), settle_waiting(), finish() and
 * the timer thread each swap waiting_ out under lock_ and settle the batch after releasing it, so
 * the files and the mirror are written without blocking new acknowledgements. settle() runs one
 * batch at a time under settle_lock_, in an order that matters: ids into the journal, then
 * unanswered records, the mirror, and the outbox files last.
 */
#include "cases/sync/case_deliveries.hpp"

#include "cases/cloud_env.hpp"
#include "cases/mirror/cloud_marks.hpp"
#include "cases/mirror/edited_case.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "cases/sync/unanswered_resend.hpp"
#include "util/background_job.hpp"

namespace cases::sync {

void CaseDeliveries::add(const CaseOutboxEntry& e, std::string external_id, CaseUploadMarkInProcess in_flight) {
    if (!timer_tried_) {
        // Set before the attempt, so a thread that did not start is not tried again. Neither this
        // flag nor timer_ is under lock_, so add() and finish() must not run at the same time.
        timer_tried_ = true;
        timer_ = util::spawn_named("cases-settle", [this] { keep_time(); });
    }
    std::vector<Delivery> full;
    VersionMark sent = VersionMark::of(e.payload);
    {
        std::lock_guard lock(lock_);
        const Clock::time_point now = Clock::now();
        // Only the first case of a batch starts the clock: cases arriving at 0, 100 and 200 ms are
        // all due at 250 ms.
        if (waiting_.empty()) first_ = now;
        waiting_.push_back({e.payload.client_uuid, std::move(external_id), e.path, e.text, std::move(sent),
                            std::move(in_flight)});
        // Without its thread the pass keeps the time itself, at each acknowledgement.
        if (waiting_.size() >= kBatch || (!timer_.joinable() && now - first_ >= kMaxWait)) {
            full.swap(waiting_);
            // Counted under the same lock as the swap; otherwise settle_waiting() could find
            // nothing waiting and a count of zero while this batch is still unsettled.
            ++settling_;
        }
    }
    // The thread sleeps without a time limit while nothing waits, so it must be woken to learn of
    // a new deadline.
    wake_.notify_one();
    if (!full.empty()) settle_taken(std::move(full));
}

void CaseDeliveries::settle_taken(std::vector<Delivery> batch) {
    settle(std::move(batch));
    {
        std::lock_guard lock(lock_);
        --settling_;
    }
    settled_.notify_all();
}

void CaseDeliveries::settle_waiting() {
    std::vector<Delivery> rest;
    {
        std::lock_guard lock(lock_);
        rest.swap(waiting_);
        // Counted even when the batch is empty, because settle_taken always counts one off.
        ++settling_;
    }
    settle_taken(std::move(rest));
    std::unique_lock lock(lock_);
    settled_.wait(lock, [this] { return settling_ == 0; });
}

void CaseDeliveries::keep_time() {
    std::unique_lock lock(lock_);
    // Ends as soon as finishing_ is seen, even with cases waiting; finish() settles those after
    // the join.
    while (!finishing_) {
        if (waiting_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const Clock::time_point due = first_ + kMaxWait;
        if (Clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;  // the batch may have been settled meanwhile
        }
        std::vector<Delivery> batch;
        batch.swap(waiting_);
        ++settling_;
        lock.unlock();
        settle_taken(std::move(batch));
        lock.lock();
    }
}

void CaseDeliveries::finish() {
    {
        std::lock_guard lock(lock_);
        finishing_ = true;
    }
    wake_.notify_all();
    // Joined without holding lock_, which the thread needs to see finishing_, and before the fold,
    // so that a batch it is still settling reaches the journal first.
    if (timer_.joinable()) timer_.join();
    std::vector<Delivery> rest;
    {
        std::lock_guard lock(lock_);
        rest.swap(waiting_);
    }
    settle(std::move(rest));
    std::lock_guard settling(settle_lock_);
    if (journaled_) fold_delivered_journal();
    // Lets the destructor run finish() again after an explicit call without a second fold.
    journaled_ = false;
}

void CaseDeliveries::settle(std::vector<Delivery> batch) {
    if (batch.empty()) return;
    std::lock_guard settling(settle_lock_);
    DeliveredPairs pairs;
    pairs.reserve(batch.size());
    for (const Delivery& d : batch) pairs.emplace_back(d.client_uuid, d.external_id);
    // Comes before the outbox records are removed: a pass that stops in between leaves the case in
    // the outbox to be sent again, with its id already recorded.
    journal_cases_delivered(pairs);
    journaled_ = true;
    // Their ids are on record: a deletion finds the copies by them now. A record of an earlier
    // POST that got no answer stays while that POST may still make a copy of its own, which would
    // replace the version just delivered: the case goes again once it no longer can.
    if (!mirror_tried_) {
        // One attempt per pass. Without a mirror, later batches skip its part but are still
        // journaled and taken out of the outbox.
        mirror_tried_ = true;
        auto env = cloud_env();
        if (env->open_mirror) mirror_ = env->open_mirror();
    }
    std::vector<AnsweredCase> answered;
    for (const Delivery& d : batch) {
        if (unanswered_.empty() || !unanswered_.contains(record_file_id(d.client_uuid))) continue;
        AnsweredCase a{d.client_uuid};
        // If the sent text does not parse, the case is still passed on, with its client uuid but
        // no plate or times from that text.
        if (auto sent = CasePayload::from_json(d.text)) {
            const SentVersion version = SentVersion::of(*sent);
            a.plate = version.plate;
            a.capture_times = version.capture_times.value_or(CaptureTimes());
            a.captured_at = version.captured_at;
        }
        if (mirror_) {
            mirror::EditedCaseLookup filed(*mirror_, mirror::EditedCaseLookup::Key::ClientUuid);
            if (auto c = filed.by_id(d.client_uuid)) a.filed_plate = c->detail.plate;
        }
        answered.push_back(std::move(a));
    }
    if (!answered.empty()) requeue_when_due(settle_answered_cases(answered));
    if (mirror_) {
        (void)mirror::in_transaction(*mirror_, [&]() -> util::Status {
            mirror::CloudMarks marks(*mirror_);
            // Results of the single statements are dropped, so one failing case does not keep the
            // others from being recorded.
            for (const Delivery& d : batch) {
                (void)mirror::run_statement(
                    *mirror_, "UPDATE case_details SET external_id = ?2 WHERE case_client_uuid = ?1", d.client_uuid,
                    d.external_id);
                (void)marks.keep_delivered(d.client_uuid, d.sent);
            }
            return {};
        });
    }
    // Compares with the text that was sent, so a record rewritten since then stays for a later
    // pass.
    for (const Delivery& d : batch) remove_if_unchanged(d.path, d.text);
    batch.clear();  // their ids are on record: the cases are no longer in flight
}

}  // namespace cases::sync
