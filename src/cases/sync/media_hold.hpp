#pragma once
// Cases whose media must wait for their payload. A save job stages a case's media before it
// queues the case's payload; it holds the case from before the staging until the payload is in
// the case outbox, and from then on the queued payload keeps the media waiting (the media drain
// sends no item of a case that is held or still queued). So no item goes out before the payload
// that lists its capture, even for a case the server has had for a while. The holds live in
// this process, which is the one whose drains send the outboxes.

#include <string>
#include <string_view>

#include "util/id_hold.hpp"

namespace cases::sync {

class CaseMediaHold {
public:
    CaseMediaHold() = default;  // holds nothing
    explicit CaseMediaHold(std::string case_client_uuid);

    // Ends the hold now.
    void release();

private:
    util::IdHold here_;
};

// Whether a hold on the case is alive.
[[nodiscard]] bool case_media_held(std::string_view case_client_uuid);

}  // namespace cases::sync
