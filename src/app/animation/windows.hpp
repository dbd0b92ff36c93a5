#pragma once
// The application's two animation windows: the running engine and the valve-timing simulator.
// Unlike the template dialogs they do not hold the main window: they are opened from the
// toolbar and stay beside the canvas until closed.

#include "ui/animation/engine_animation_dialog.hpp"
#include "ui/animation/waves_animation_dialog.hpp"

namespace app {

struct AnimationWindows {
    ui::EngineAnimationState engine;
    ui::WavesDialogState waves;
};

}  // namespace app
