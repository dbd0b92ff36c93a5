#include "cases/sync/media_hold.hpp"

#include <vector>

namespace cases::sync {
namespace {

// Never destroyed: a detached drain thread may ask while the process exits.
util::HeldIds& held_here() {
    static auto* ids = new util::HeldIds;
    return *ids;
}

}  // namespace

CaseMediaHold::CaseMediaHold(std::string case_client_uuid)
    : here_(held_here(), {std::move(case_client_uuid)}) {}

void CaseMediaHold::release() { here_.release(); }

bool case_media_held(std::string_view case_client_uuid) { return held_here().contains(case_client_uuid); }

}  // namespace cases::sync
