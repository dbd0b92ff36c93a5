#pragma once
// Draws the persistent notices as one small window at the bottom of the main window; a
// closable notice goes when its close button is pressed.

#include "app/frame/notices.hpp"
#include "interaction/geometry.hpp"

namespace app {

void show_persistent_notices(NoticeState& notices, interaction::PointF viewport_size);

}  // namespace app
