#pragma once
// The floating engine view of the canvas: while an added vertical marker is dragged (with the
// setting update_gif on), the engine animation shows, half transparent over the canvas and
// centred on the marker, the crank angle of the marker's position.
//
// Its reader is rebuilt on a worker whenever the engine configuration changes; that is the
// preparation the engine dialog waits for before it places the default markers.

#include <cstdint>
#include <optional>

#include <imgui.h>

#include "app/canvas/view.hpp"
#include "elements/drawing.hpp"
#include "elements/engine.hpp"
#include "resources/texture.hpp"
#include "ui/animation/engine_animation_preparation.hpp"
#include "ui/animation/texture.hpp"
#include "util/channel.hpp"
#include "util/gif_reader.hpp"

namespace app {

class FloatingEngineView final : public ui::EngineAnimationPreparation {
public:
    // Drops the current reader and its texture and builds one for `config`, seen from
    // `transducer_cylinder`, on a worker; an older worker's result is dropped when it arrives.
    void start(const elements::EngineConfiguration& config, uint32_t transducer_cylinder) override;
    // True once, in the frame that takes the worker's result. A worker that ended without one
    // counts as a result without a reader.
    [[nodiscard]] bool poll_finished() override;
    [[nodiscard]] bool running() const override { return receiver_.has_value(); }

    // Follows the configuration the drawing shows when it changed by other ways than the engine
    // dialog (undo, a restored drawing): a new build, or nothing at all without one.
    void follow(const std::optional<elements::EngineConfiguration>& current, uint32_t transducer_cylinder);

    // Paints the view for the drawing's animation marker, when there is one and a reader.
    void paint(ImDrawList& dl, const elements::DrawingState& drawing, const RectF& canvas, const ViewTransform& t,
               const ui::TextureUpdate& update_texture);

    [[nodiscard]] const std::optional<util::gif_reader::GifReader>& reader() const { return reader_; }

private:
    void clear();

    std::optional<elements::EngineConfiguration> built_for_;
    std::optional<util::gif_reader::GifReader> reader_;
    std::optional<util::Receiver<std::optional<util::gif_reader::GifReader>>> receiver_;
    std::optional<resources::TextureHandle> texture_;  // "floating_engine_gif"
    std::optional<uint32_t> uploaded_;
};

}  // namespace app
