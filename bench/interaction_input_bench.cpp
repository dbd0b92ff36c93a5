// One input-handling pass of the canvas over a drawing of N elements (default 2,000): frames in
// which the pointer hovers over the canvas in tool None (the full hover hit test, marker
// highlights and hover tracking, nothing hit), and drags of the last arrow (the drag plus hover
// tracking). Prints microseconds per frame (median of the runs) for each kind, and the drag
// start, which takes the undo snapshot: the first of a session (nothing to share with yet) apart
// from the later ones.
//   interaction_input_bench [--elements N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "elements/drawing.hpp"
#include "interaction/input_handler.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using interaction::CanvasInput;
using interaction::PointF;

constexpr int kRuns = 7;
constexpr int kFrames = 2000;
constexpr int kDrags = 6;

// N elements: a quarter each arrows, circles and text boxes within 4000 x 3000, a fifth added
// vertical and a twentieth added horizontal markers 20 units apart beyond it (every marker line
// crosses the whole canvas). Nothing lies near (3990, 2990).
elements::DrawingState big_drawing(int n) {
    elements::DrawingState d;
    for (int i = 0; i < n / 4; ++i) {
        const int x = (i * 37) % 3500;
        const int y = (i * 53) % 2500;
        d.arrows.push_back(elements::Arrow{x, y, x + 120, y + 40});
        elements::Circle c;
        c.x = (x + 300) % 3500;
        c.y = y;
        c.width = 80 + i % 50;
        c.height = -(60 + i % 30);
        d.circles.push_back(c);
        elements::TextBox b;
        b.x = (x + 600) % 3500;
        b.y = (y + 200) % 2500;
        b.line_width = 180;
        b.font_size = 16;
        b.text = "Compression low on cylinder 3";
        b.layout_height = 38.0f;
        d.text_boxes.push_back(b);
    }
    // The arrow the benchmark drags, last in its list and clear of the others.
    d.arrows.back() = elements::Arrow{3700, 2700, 3820, 2740};
    for (int i = 0; i < n / 5; ++i) {
        elements::Marker m;
        m.coordinate = 4000 + i * 20;
        d.intermediate_vertical_markers.push_back(m);
    }
    for (int i = 0; i < n / 20; ++i) {
        elements::Marker m;
        m.coordinate = 3000 + i * 20;
        m.orientation = elements::Orientation::Horizontal;
        d.intermediate_horizontal_markers.push_back(m);
    }
    return d;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Pass {
    double hover_us;
    double drag_us;
    double first_drag_start_us;  // the session's first snapshot
    double drag_start_us;        // median of the later ones
    double snapshot_us;          // the undo snapshot alone, after one arrow moved
};

Pass run_once(int n) {
    interaction::CanvasState canvas;
    canvas.drawing_state = big_drawing(n);
    const interaction::RectF rect{{0, 0}, {12000, 6000}};
    const interaction::CanvasFrameEnv env;
    double time = 1.0;
    const auto frame = [&](CanvasInput in) {
        in.time = time;
        in.delta_time = 0.016f;
        in.window_size = {12000, 6000};
        time += 0.016;
        return interaction::input_handler::handle_canvas_input(canvas, in, rect, env);
    };

    // Hover: the pointer wanders over an empty corner, so every family is tested in full.
    auto t0 = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
        CanvasInput in;
        in.pointer = PointF{3990.0f - static_cast<float>(i % 5), 2990.0f};
        (void)frame(in);
    }
    const double hover = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kFrames;

    // Drags of the last arrow by its body: the press, the frame that starts the drag (undo
    // snapshot), the dragged frames, the release.
    std::vector<double> starts;
    double drag_total = 0;
    for (int k = 0; k < kDrags; ++k) {
        const auto& last = canvas.drawing_state.arrows.back();
        const PointF grab{static_cast<float>(last.x1 + 60), static_cast<float>(last.y1 + 20)};
        CanvasInput press;
        press.pointer = grab;
        press.primary_pressed = true;
        press.primary_down = true;
        (void)frame(press);
        CanvasInput start = press;
        start.primary_pressed = false;
        start.pointer = PointF{grab.x + 10, grab.y};
        t0 = Clock::now();
        (void)frame(start);
        starts.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (canvas.active_tool != interaction::ActiveTool::MoveArrow) {
            std::fprintf(stderr, "the drag did not start on the arrow\n");
        }
        const int frames = kFrames / kDrags;
        t0 = Clock::now();
        for (int i = 0; i < frames; ++i) {
            CanvasInput in = start;
            in.pointer = PointF{grab.x + 10 + static_cast<float>(i % 30), grab.y + static_cast<float>(i % 20)};
            (void)frame(in);
        }
        drag_total += std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / frames;
        CanvasInput release;
        release.pointer = PointF{grab.x + 12, grab.y + 3};
        release.primary_released = true;
        (void)frame(release);
    }
    const double first = starts.front();
    starts.erase(starts.begin());
    std::vector<double> snapshots;
    for (int k = 0; k < kDrags; ++k) {
        canvas.drawing_state.arrows.back().x1 += 1;
        t0 = Clock::now();
        canvas.push_undo();
        snapshots.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    return {hover, drag_total / kDrags, first, median(starts), median(snapshots)};
}

}  // namespace

int main(int argc, char** argv) {
    int n = 2000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--elements") == 0) n = std::max(40, std::atoi(argv[i + 1]));
    }
    std::vector<double> hover, drag, first_start, drag_start, snapshot;
    for (int r = 0; r < kRuns; ++r) {
        const Pass p = run_once(n);
        hover.push_back(p.hover_us);
        drag.push_back(p.drag_us);
        first_start.push_back(p.first_drag_start_us);
        drag_start.push_back(p.drag_start_us);
        snapshot.push_back(p.snapshot_us);
    }
    std::printf("canvas input, %d elements (median of %d runs of %d frames)\n", n, kRuns, kFrames);
    std::printf("  hover frame (tool None, nothing hit):    %10.2f us\n", median(hover));
    std::printf("  drag frame (moving the last arrow):       %10.2f us\n", median(drag));
    std::printf("  drag start frame (with undo snapshot):    %10.2f us\n", median(drag_start));
    std::printf("  the session's first drag start:           %10.2f us (first snapshot copies every element)\n",
                median(first_start));
    std::printf("  the undo snapshot alone (one arrow moved): %10.2f us\n", median(snapshot));
    std::printf("  target: drag start under 1000 us: %s\n", median(drag_start) < 1000 ? "met" : "MISSED");
    return 0;
}
