/*
 * Builds the engine animation on a worker and draws the frame for the marker's crank angle over
 * the canvas. start launches the worker, poll_finished takes the reader from the channel, and
 * paint draws nothing until that has happened. follow starts the same path again when the
 * drawing's configuration differs from built_for_. The texture is kept between paints, and
 * uploaded_ tells which frame it holds.
 */
#include "app/animation/floating_engine_view.hpp"

#include <algorithm>

#include "ui/animation/engine_animation_dialog.hpp"
#include "util/background_job.hpp"

namespace app {

using util::gif_reader::GifReader;

// Dropping the receiver cuts off a worker that is still running, so its late result cannot become
// the reader. uploaded_ must go too, or a frame of the new reader with the same index would pass
// for already uploaded.
void FloatingEngineView::clear() {
    reader_.reset();
    texture_.reset();
    uploaded_.reset();
    receiver_.reset();
}

void FloatingEngineView::start(const elements::EngineConfiguration& config, uint32_t transducer_cylinder) {
    // Survives clear(), so follow() sees this configuration as handled and starts no second build,
    // even while the worker runs or after it gave no reader.
    built_for_ = config;
    clear();
    // With 6 cylinders, 0 becomes 1 and 9 becomes 6. The inner max keeps the upper bound at 1 or
    // more, since std::clamp is undefined when the bounds cross.
    const uint32_t reference = std::clamp(transducer_cylinder, 1u, std::max(config.cylinders, 1u));
    auto [tx, rx] = util::make_channel<std::optional<GifReader>>();
    receiver_ = std::move(rx);
    // The closure holds its own copies, because `config` may be gone while the thread still runs.
    std::thread t = util::spawn_named("engine-gif-decode", [tx = std::move(tx), cylinders = config.cylinders,
                                                            order = config.firing_order, reference] {
        tx.send(GifReader::create(cylinders, order, reference));
        util::request_repaint();
    });
    // A thread that could not start took its sender along: the poll sees a closed channel.
    if (t.joinable()) t.detach();
}

bool FloatingEngineView::poll_finished() {
    if (!receiver_) return false;
    auto r = receiver_->try_recv();
    // Empty means that the worker is still busy. A closed channel is not empty and goes on,
    // leaving no reader but still reporting the build as finished.
    if (r.is_empty()) return false;
    reader_ = r.has_value() ? std::move(*r.value) : std::nullopt;
    receiver_.reset();
    return true;
}

void FloatingEngineView::follow(const std::optional<elements::EngineConfiguration>& current,
                                uint32_t transducer_cylinder) {
    if (current == built_for_) return;
    if (!current) {
        built_for_.reset();
        clear();
        return;
    }
    start(*current, transducer_cylinder);
}

void FloatingEngineView::paint(ImDrawList& dl, const elements::DrawingState& drawing, const RectF& canvas,
                               const ViewTransform& t, const ui::TextureUpdate& update_texture) {
    if (!drawing.animation_marker || !reader_) return;
    const auto angle = drawing.animation_crank_angle();
    if (!angle) return;
    const uint32_t index = reader_->base_index(*angle);
    if (uploaded_ != index) {
        // A frame that does not decompress keeps the last picture.
        if (const auto image = util::gif_reader::frame_for_angle(*reader_, *angle)) {
            if (update_texture(texture_, "floating_engine_gif", image->width, image->height, image->bytes)) {
                // Set only after a successful upload, so a failed one is tried again at the next
                // paint.
                uploaded_ = index;
            }
        }
    }
    if (!texture_) return;
    // The picture is one frame width per cylinder: 4 cylinders of 100 pixels make it 400 wide.
    const PointF size{static_cast<float>(reader_->cylinders() * reader_->frame_width()),
                      static_cast<float>(reader_->frame_height())};
    // Coordinate 200 at scale 1.5 with offset 30 gives x = 330.
    const float marker_x = static_cast<float>(drawing.animation_marker->coordinate) * t.scale + t.offset.x;
    const RectF r = floating_animation_rect(size, canvas, marker_x);
    dl.AddImage(texture_->imgui_id(), {r.min.x, r.min.y}, {r.max.x, r.max.y}, {0, 0}, {1, 1},
                IM_COL32(255, 255, 255, 128));
    ui::engine_animation_dialog::paint_cylinder_badges(dl, r, reader_->cylinders(), 128);
}

}  // namespace app
