#pragma once
// What the save jobs hand back to the frame loop: the ids of media they have stored, and the
// encoded bytes of a capture's background picture under its media id, so that choosing that
// capture as the backdrop needs no fetch. Both channels have their receiving end in the App;
// the case operations hand clones of the senders to every save job they start.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "util/channel.hpp"

namespace app {

struct SavedImage {
    std::string media_id;
    std::vector<std::uint8_t> bytes;  // the encoded file (PNG), as stored
};

// The sending ends, cloned for each job.
struct SavedMediaSenders {
    util::Sender<std::string> media_ids;
    util::Sender<SavedImage> images;
};

struct SavedMediaChannels {
    SavedMediaChannels() {
        auto [ids_tx, ids_rx] = util::make_channel<std::string>();
        auto [images_tx, images_rx] = util::make_channel<SavedImage>();
        senders = {std::move(ids_tx), std::move(images_tx)};
        media_ids = std::move(ids_rx);
        images = std::move(images_rx);
    }

    // The App keeps one pair of senders, so the channels never report closed.
    SavedMediaSenders senders;
    util::Receiver<std::string> media_ids;
    util::Receiver<SavedImage> images;
};

}  // namespace app
