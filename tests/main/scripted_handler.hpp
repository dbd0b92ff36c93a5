#pragma once
// A frame handler made of a function that sees each frame, for tests that drive the window host
// with small scripts.

#include <functional>
#include <memory>
#include <utility>

#include "app/frame/host.hpp"

namespace test_support {

class Scripted final : public app::FrameHandler {
public:
    explicit Scripted(std::function<void(app::FrameContext&)> fn) : fn_(std::move(fn)) {}
    void update(app::FrameContext& f) override { fn_(f); }

private:
    std::function<void(app::FrameContext&)> fn_;
};

// The creator of a Scripted handler; `seen`, when given, receives what the host handed it.
inline app::AppFactory factory_of(std::function<void(app::FrameContext&)> fn, app::CreationContext* seen = nullptr) {
    return [fn = std::move(fn), seen](const app::CreationContext& c,
                                      app::AppInputs) -> util::Result<std::unique_ptr<app::FrameHandler>> {
        if (seen != nullptr) *seen = c;
        return std::make_unique<Scripted>(fn);
    };
}

}  // namespace test_support
