#pragma once
// What the cloud says of a case's copy or of a vehicle whose deletion may have reached it (its
// request went out, and no answer was settled here): a GET of it. Where the bookkeeping cannot
// tell whether a deletion went through, this is the only way to know before it is taken back or
// settled.

#include <cstdint>
#include <string_view>

namespace cases::sync {

enum class InCloud : uint8_t {
    There,     // the cloud answered with it
    Gone,      // the cloud answered 404 or 410
    NoAnswer,  // no answer that says (no network, no login, a server failure, a refusal)
};

// GET "/cases/{id}". Blocking: a worker's call.
[[nodiscard]] InCloud case_copy_in_cloud(std::string_view case_external_id);
// GET "/cases/vehicles/{id}". Blocking: a worker's call.
[[nodiscard]] InCloud vehicle_in_cloud(std::string_view vehicle_external_id);

}  // namespace cases::sync
