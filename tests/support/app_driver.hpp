#pragma once
// Drives the program's real application inside the real window host: the App is built as a
// start builds it, `prepare` adjusts it before its first frame, and `script` runs after each of
// its frames with the frame number. The driver asks for a frame every 16 ms, so a script moves
// on without input.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "app/app.hpp"
#include "app/frame_host.hpp"

namespace test_support {

class Driver final : public app::FrameHandler {
public:
    using Script = std::function<void(app::App&, app::FrameContext&, int)>;
    Driver(std::unique_ptr<app::FrameHandler> app, Script script)
        : app_(std::move(app)), script_(std::move(script)) {}

    void update(app::FrameContext& f) override {
        app_->update(f);
        script_(*static_cast<app::App*>(app_.get()), f, frame_++);
        f.request_repaint_after(std::chrono::milliseconds(16));
    }
    [[nodiscard]] std::array<float, 4> clear_color() const override { return app_->clear_color(); }

private:
    std::unique_ptr<app::FrameHandler> app_;
    Script script_;
    int frame_ = 0;
};

// The factory to hand to qrv_main::run_window.
inline app::AppFactory driven(std::function<void(app::App&)> prepare, Driver::Script script) {
    return [prepare = std::move(prepare), script = std::move(script)](
               const app::CreationContext& c, app::AppInputs in) -> util::Result<std::unique_ptr<app::FrameHandler>> {
        auto made = app::app_factory()(c, std::move(in));
        if (!made) return std::unexpected(made.error());
        auto* a = dynamic_cast<app::App*>(made->get());
        if (a == nullptr) return util::fail("not the application");
        prepare(*a);
        return std::make_unique<Driver>(std::move(*made), script);
    };
}

}  // namespace test_support
