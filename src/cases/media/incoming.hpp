#pragma once
// Media ids a job of this process is storing now: taken when the job is made (on the UI thread,
// before its pictures are encoded, so before any frame can show the capture that names them) and
// dropped once they are in the media outbox or the media cache, or given up. A reader that finds
// such an id neither in the cache nor in the outbox knows it is on its way here: the cloud, which
// can only get it from here, is not asked for it.

#include <string>
#include <string_view>
#include <vector>

namespace cases::media {

class IncomingMedia {
public:
    IncomingMedia() = default;  // holds nothing
    explicit IncomingMedia(std::vector<std::string> media_ids);
    ~IncomingMedia() { release(); }
    IncomingMedia(IncomingMedia&& o) noexcept : ids_(std::move(o.ids_)) { o.ids_.clear(); }
    IncomingMedia& operator=(IncomingMedia&& o) noexcept;
    IncomingMedia(const IncomingMedia&) = delete;
    IncomingMedia& operator=(const IncomingMedia&) = delete;

    // The media are stored (or given up): no longer on their way.
    void release();

private:
    std::vector<std::string> ids_;
};

// Whether a job of this process is storing the media id now.
[[nodiscard]] bool media_incoming(std::string_view media_id);

}  // namespace cases::media
