#pragma once
// The open case's media as the canvas backdrop and the capture strip read them: bytes through
// the case media store (cache, outbox, then the cloud once the server knows the case), and the
// quick "is it on this computer" checks against the views of the media cache index and the media
// outbox that their workers publish (they never wait for a lock or touch the disk).

#include <memory>

#include "app/cases/media_store.hpp"
#include "ui/backdrop/media.hpp"

namespace app {

[[nodiscard]] std::shared_ptr<const canvas_background::MediaSource> case_media_source(std::shared_ptr<MediaStore> store);

}  // namespace app
