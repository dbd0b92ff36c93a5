#pragma once
// The canvas backdrop's pictures from the case media store: the local media cache, the media
// outbox, then a download from the cloud once the server knows the case.

#include <memory>

#include "ui/backdrop_media.hpp"

namespace app {

[[nodiscard]] std::shared_ptr<const canvas_background::MediaSource> case_backdrop_media();

}  // namespace app
