#pragma once
// The App's video backdrop group: whether a video plays as the canvas background.

namespace app {

struct VideoState {
    bool background_active = false;
};

}  // namespace app
