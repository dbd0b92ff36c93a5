#pragma once
// The application's hand-over to the engine animation: preparing (decoding) the animation for an
// engine configuration runs on a worker, and the frame polls once per frame whether it ended.
// The engine configuration dialog waits for that end before it places the default markers.

#include <cstdint>

#include "elements/engine.hpp"

namespace ui {

class EngineAnimationPreparation {
public:
    virtual ~EngineAnimationPreparation() = default;

    // Starts preparing the animation for `config`, seen from `transducer_cylinder`; a
    // preparation still running for an older configuration is abandoned.
    virtual void start(const elements::EngineConfiguration& config, uint32_t transducer_cylinder) = 0;
    // Polled once per frame: true once, in the frame that sees the running preparation end,
    // whether it produced an animation or not.
    [[nodiscard]] virtual bool poll_finished() = 0;
    // Whether a started preparation has not yet been seen to end.
    [[nodiscard]] virtual bool running() const = 0;
};

// Stands in while the program has no engine animation: every preparation ends at once with no
// animation, at the first poll after it was started.
class NoEngineAnimation final : public EngineAnimationPreparation {
public:
    void start(const elements::EngineConfiguration&, uint32_t) override { running_ = true; }
    [[nodiscard]] bool poll_finished() override {
        const bool ended = running_;
        running_ = false;
        return ended;
    }
    [[nodiscard]] bool running() const override { return running_; }

private:
    bool running_ = false;
};

}  // namespace ui
