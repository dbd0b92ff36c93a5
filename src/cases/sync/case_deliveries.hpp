#pragma once
// The acknowledgements of one case drain pass, settled in small batches: one append of the
// batch to the delivered-cases journal, one mirror transaction, then the compare-and-delete of
// each record. A batch is settled once it holds kBatch cases or once its first acknowledgement
// is kMaxWait old, whichever comes first; a thread of the pass keeps that time while the drain
// waits for its next request. A pass that is killed thus sends again at most a handful of cases
// the server already has (the server keys cases by their client uuid and answers a repeated
// POST with the same id), and its disk writes grow with the cases it sends: the journal is
// folded into the delivered-cases map once, when the pass ends. The mirror is opened once per
// pass, at the first settle. Each case stays marked as in flight until its batch is settled, and
// its record as sent without an answer (unanswered_cases.hpp) goes once its id is journaled.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cases/mirror/connection.hpp"
#include "cases/sync/case_in_flight.hpp"
#include "cases/sync/case_outbox.hpp"

namespace cases::sync {

class CaseDeliveries {
public:
    static constexpr size_t kBatch = 8;
    static constexpr std::chrono::milliseconds kMaxWait{250};

    CaseDeliveries() = default;
    // Settles what is left: every way out of a pass.
    ~CaseDeliveries() { finish(); }
    CaseDeliveries(const CaseDeliveries&) = delete;
    CaseDeliveries& operator=(const CaseDeliveries&) = delete;

    // A case the server accepted under `external_id`; its mark is let go once it is settled.
    void add(const CaseOutboxEntry& e, std::string external_id, CaseUploadMarkInProcess in_flight);
    // Settles the rest, ends the pass's thread and folds the journal into the map.
    void finish();

private:
    using Clock = std::chrono::steady_clock;
    struct Delivery {
        std::string client_uuid;
        std::string external_id;
        std::filesystem::path path;
        std::string text;  // the plaintext that was sent
        CaseUploadMarkInProcess in_flight;
    };

    void keep_time();  // the thread's body
    void settle(std::vector<Delivery> batch);

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Delivery> waiting_;  // under lock_
    Clock::time_point first_;        // of the first waiting one, under lock_
    bool finishing_ = false;         // under lock_
    std::thread timer_;              // started at the first acknowledgement
    bool timer_tried_ = false;

    std::mutex settle_lock_;  // one batch at a time; guards the members below
    bool journaled_ = false;
    bool mirror_tried_ = false;
    std::optional<mirror::MirrorConnection> mirror_;
};

}  // namespace cases::sync
