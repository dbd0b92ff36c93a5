#include "main/blank_canvas.hpp"

#include <GLFW/glfw3.h>

namespace qrv_main {

namespace {

class BlankCanvas final : public app::FrameHandler {
public:
    void update(app::FrameContext& frame) override {
        // A plain start opens undecorated for the splash; without one, decorate at once.
        if (frame.frame_index() == 0) glfwSetWindowAttrib(frame.window(), GLFW_DECORATED, GLFW_TRUE);
    }
};

}  // namespace

app::AppFactory blank_canvas_factory() {
    return [](const app::CreationContext&, app::AppInputs) -> util::Result<std::unique_ptr<app::FrameHandler>> {
        return std::make_unique<BlankCanvas>();
    };
}

}  // namespace qrv_main
