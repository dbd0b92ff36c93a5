#pragma once
// The cases whose cloud copy the push of local cases takes instead of sending them
// (push_local.hpp): nothing is sent, and each copy is filed through the gate of local_versions.hpp,
// asked inside the write transaction that would file it:
//   - filed: the case counts as delivered under the copy's server id;
//   - kept out (this computer's version stands: a save queued or held since, an upload without an
//     answer): nothing is stored and the case is not counted as delivered; it stays marked for a
//     later push, which finds it delivered, or asks again;
//   - a deletion of it waits: nothing is stored, and nothing is left to do.
// A copy that cannot be fetched or stored leaves its case for a later push. The case's rows stay
// as they are until the browser's next look at its vehicle files them as the cloud does; the
// problem edits queued here under the local ids of problems the cloud's vehicles name move to
// their server ids now.

#include <map>
#include <string>
#include <vector>

#include "cases/sync/push_answers.hpp"
#include "cases/sync/vehicle_asks.hpp"

namespace cases::sync {

struct Taken {
    std::vector<std::string> settled;  // filed, or a deletion of it waits: nothing left to do
    std::vector<std::string> later;    // kept out, or its copy could not be had: marked again
};

// `holds`: the copies to take, by case client uuid; `candidates`: the cases as the push read them.
[[nodiscard]] Taken take_cloud_copies(const std::map<std::string, HeldCopy>& holds,
                                      const std::vector<Candidate>& candidates, VehicleAsks& asks);

}  // namespace cases::sync
