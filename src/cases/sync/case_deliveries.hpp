#pragma once
// The acknowledgements of one case drain pass, settled in small batches: one append of the
// batch to the delivered-cases journal, one mirror transaction, then the compare-and-delete of
// each record. A batch is settled once it holds kBatch cases or once its first acknowledgement
// is kMaxWait old, whichever comes first; a thread of the pass keeps that time while the drain
// waits for its next request. A pass that is killed thus sends again at most a handful of cases
// the server already has (the server keys cases by their client uuid and answers a repeated
// POST with the same id), and its disk writes grow with the cases it sends: the journal is
// folded into the delivered-cases map once, when the pass ends. The mirror is opened once per
// pass, at the first settle. Each case stays marked as in flight until its batch is settled. A
// record of an earlier POST of the case that got no answer (unanswered_cases.hpp) goes once the
// id is journaled, unless that POST may still be stored: then it notes the delivery, and a run
// of the drains is armed for when that POST can no longer be stored, which sends the case again
// in its newest version (unanswered_resend.hpp). The mirror's transaction also keeps the version
// the cloud holds of each case now (mirror/cloud_marks.hpp).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "cases/mirror/connection.hpp"
#include "cases/sync/case_in_flight.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/version_mark.hpp"

namespace cases::sync {

class CaseDeliveries {
public:
    static constexpr size_t kBatch = 8;
    static constexpr std::chrono::milliseconds kMaxWait{250};

    // `unanswered` holds the file ids (record_file_id) of the cases that had a record of an
    // unanswered POST when the pass began: only their records are looked at.
    explicit CaseDeliveries(std::unordered_set<std::string> unanswered = {}) : unanswered_(std::move(unanswered)) {}
    // Settles what is left: every way out of a pass.
    ~CaseDeliveries() { finish(); }
    CaseDeliveries(const CaseDeliveries&) = delete;
    CaseDeliveries& operator=(const CaseDeliveries&) = delete;

    // A case the server accepted under `external_id`; its mark is let go once it is settled.
    void add(const CaseOutboxEntry& e, std::string external_id, CaseUploadMarkInProcess in_flight);
    // Settles every acknowledgement so far, also those the pass's thread is settling now, before
    // it returns.
    void settle_waiting();
    // Settles the rest, ends the pass's thread and folds the journal into the map.
    void finish();

private:
    using Clock = std::chrono::steady_clock;
    struct Delivery {
        std::string client_uuid;
        std::string external_id;
        std::filesystem::path path;
        std::string text;  // the plaintext that was sent
        VersionMark sent;  // what tells the version it carried apart
        CaseUploadMarkInProcess in_flight;
    };

    void keep_time();  // the thread's body
    // Settles a batch taken out of waiting_ (counted in settling_ when it was taken), then counts
    // it off.
    void settle_taken(std::vector<Delivery> batch);
    void settle(std::vector<Delivery> batch);

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable settled_;  // settling_ went down
    std::vector<Delivery> waiting_;  // under lock_
    size_t settling_ = 0;            // batches taken out of waiting_ and not settled yet, under lock_
    Clock::time_point first_;        // of the first waiting one, under lock_
    bool finishing_ = false;         // under lock_
    std::thread timer_;              // started at the first acknowledgement
    bool timer_tried_ = false;

    const std::unordered_set<std::string> unanswered_;

    std::mutex settle_lock_;  // one batch at a time; guards the members below
    bool journaled_ = false;
    bool mirror_tried_ = false;
    std::optional<mirror::MirrorConnection> mirror_;
};

}  // namespace cases::sync
