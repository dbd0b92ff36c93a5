// The records the outboxes keep on disk (decrypted): a queued case, a delete tombstone, a
// problem and a vehicle operation. What reads is written again, and the written text reads back
// into a record that writes the same text.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cases/sync/case_payload.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/op_records.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/vehicle_ops.hpp"

namespace {

// For writers that may refuse a record (a writer's error is no fault).
template <class T>
void round_trip(std::string_view text) {
    auto r = T::from_json(text);
    if (!r) return;
    auto out = r->to_json();
    if (!out) return;
    auto back = T::from_json(*out);
    if (!back) std::abort();
    auto again = back->to_json();
    if (!again || *again != *out) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    round_trip<cases::CasePayload>(text);
    round_trip<cases::sync::ProblemOp>(text);
    round_trip<cases::sync::VehicleOp>(text);
    if (auto t = cases::sync::Tombstone::from_json(text)) {
        const std::string out = t->to_json();
        auto back = cases::sync::Tombstone::from_json(out);
        if (!back || back->to_json() != out) std::abort();
    }
    (void)cases::sync::read_text_members(text, {"caseClientUuid", "externalId", "label", "status"});
    return 0;
}
