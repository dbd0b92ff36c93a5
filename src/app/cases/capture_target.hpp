#pragma once
// What the capture action needs of the case operations: whether a case is open, and the
// save-to-case step that records a capture (its screenshot and background copies, either of
// which may be missing) in the open case and starts its save job. The case operations
// implement it; until they are connected, `no_case_open()` stands in and reports that no case
// is open.

#include <memory>
#include <optional>
#include <string>

#include "platform/screen_capture.hpp"
#include "util/result.hpp"

namespace app {

struct CaptureImages {
    std::optional<platform::CapturedImage> screenshot;
    std::optional<platform::CapturedImage> background;
};

// The ids the step reserved for the new capture.
struct SavedCaptureIds {
    std::string case_client_uuid;
    std::string capture_client_uuid;
    std::string background_media_id;
    // The storage mode the save decided on: the copy of the backdrop, its background, follows it.
    bool local_only = false;
};

class CaseCaptureTarget {
public:
    virtual ~CaseCaptureTarget() = default;
    [[nodiscard]] virtual bool case_open() const = 0;
    // `from_capture_command`: into the case that was open (true) or into the case the save
    // form has just made (false). `include`: a capture entry is added even without images.
    [[nodiscard]] virtual util::Result<SavedCaptureIds> save_to_case(CaptureImages images, bool from_capture_command,
                                                                     bool include) = 0;
};

// No case store yet: no case is open and saving fails with "no case open".
[[nodiscard]] std::shared_ptr<CaseCaptureTarget> no_case_open();

}  // namespace app
