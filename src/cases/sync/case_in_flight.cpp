#include "cases/sync/case_in_flight.hpp"

#include <mutex>
#include <set>
#include <utility>

#include "cases/sync/case_drain.hpp"

namespace cases::sync {
namespace {

// Never destroyed: detached drain threads hold marks.
std::mutex& marks_lock() {
    static auto* m = new std::mutex;
    return *m;
}
std::multiset<std::string, std::less<>>& marks() {
    static auto* s = new std::multiset<std::string, std::less<>>;
    return *s;
}

}  // namespace

CaseUploadMark::CaseUploadMark(std::string case_client_uuid) : uuid_(std::move(case_client_uuid)) {
    if (uuid_.empty()) return;
    std::lock_guard lock(marks_lock());
    marks().insert(uuid_);
}

CaseUploadMark::~CaseUploadMark() { release(); }

CaseUploadMark::CaseUploadMark(CaseUploadMark&& other) noexcept : uuid_(std::exchange(other.uuid_, {})) {}

CaseUploadMark& CaseUploadMark::operator=(CaseUploadMark&& other) noexcept {
    if (this != &other) {
        release();
        uuid_ = std::exchange(other.uuid_, {});
    }
    return *this;
}

void CaseUploadMark::release() {
    if (uuid_.empty()) return;
    std::lock_guard lock(marks_lock());
    if (auto it = marks().find(uuid_); it != marks().end()) marks().erase(it);
    uuid_.clear();
}

bool case_upload_in_flight(std::string_view case_client_uuid) {
    if (case_client_uuid.empty()) return false;
    std::lock_guard lock(marks_lock());
    return marks().contains(case_client_uuid);
}

}  // namespace cases::sync
