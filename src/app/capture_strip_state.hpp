#pragma once
// What the frame knows of the capture strip, the column of the open case's captures and clips.
// The strip itself is not built yet: it is never laid out, so `shown` stays false and nothing
// waits for it to leave the screen. The media the save jobs report as stored are recorded here
// already, so the strip finds them when it arrives.

#include <chrono>
#include <map>
#include <set>
#include <string>

namespace app {

struct CaptureStripState {
    // The strip was laid out in its last frame; a screen grab waits until it is gone.
    bool shown = false;
    // Media whose bytes are at hand on this computer (a save job stored them); the strip does
    // not fetch them again.
    std::set<std::string> requested;
    // Earliest next load attempt of a media item after a failed load.
    std::map<std::string, std::chrono::steady_clock::time_point> retry_at;

    // A save job stored `media_id`: it is at hand, and no retry pause applies to it any more.
    void media_saved(const std::string& media_id) {
        requested.insert(media_id);
        retry_at.erase(media_id);
    }
};

}  // namespace app
