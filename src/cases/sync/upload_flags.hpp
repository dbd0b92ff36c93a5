#pragma once
// The one-shot outcomes of media uploads and media saves that the frame loop turns into the
// status line: workers set a flag, the frame takes it (an atomic exchange back to false), one
// flag per frame in the order of the fields.

#include <atomic>

namespace cases::sync {

struct UploadFlags {
    std::atomic<bool> quota_full{false};      // the cloud refused an upload: storage quota full
    std::atomic<bool> failed{false};          // an upload or a media save failed
    std::atomic<bool> finished{false};        // the media drain finished a pass with uploads
    std::atomic<bool> queued_offline{false};  // media were queued while offline
};

[[nodiscard]] inline UploadFlags& upload_flags() {
    static UploadFlags flags;
    return flags;
}

}  // namespace cases::sync
