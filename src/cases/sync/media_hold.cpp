#include "cases/sync/media_hold.hpp"

#include <functional>
#include <mutex>
#include <set>

namespace cases::sync {
namespace {

struct Holds {
    std::mutex mutex;
    std::multiset<std::string, std::less<>> cases;
};

// Never destroyed: a detached drain thread may ask while the process exits.
Holds& holds() {
    static auto* h = new Holds;
    return *h;
}

}  // namespace

CaseMediaHold::CaseMediaHold(std::string case_client_uuid) : uuid_(std::move(case_client_uuid)) {
    Holds& h = holds();
    std::lock_guard lock(h.mutex);
    h.cases.insert(*uuid_);
}

CaseMediaHold& CaseMediaHold::operator=(CaseMediaHold&& o) noexcept {
    if (this != &o) {
        release();
        uuid_ = std::move(o.uuid_);
        o.uuid_.reset();
    }
    return *this;
}

void CaseMediaHold::release() {
    if (!uuid_) return;
    Holds& h = holds();
    std::lock_guard lock(h.mutex);
    if (auto it = h.cases.find(*uuid_); it != h.cases.end()) h.cases.erase(it);
    uuid_.reset();
}

bool case_media_held(std::string_view case_client_uuid) {
    Holds& h = holds();
    std::lock_guard lock(h.mutex);
    return h.cases.contains(case_client_uuid);
}

}  // namespace cases::sync
