// Round trip of a large drawing through its JSON forms, against nlohmann's plain DOM round trip
// (parse + dump) of the same text. Prints milliseconds per round trip (median of the runs) and
// the ratio to the plain DOM round trip.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "elements/drawing.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using elements::DrawingState;

// 10,000 elements: arrows, circles, text boxes with spans, added markers and reluctor ticks.
DrawingState big_drawing() {
    // The loops add 3 x 2500 shapes and 2 x 1250 markers. Values vary with i so that numbers of
    // different lengths and signs pass through the writer and the parser.
    DrawingState d;
    d.vertical_marker_zero_degrees = elements::Marker{200, elements::Orientation::Vertical, false, 0, 0, false};
    d.vertical_marker_720_degrees = elements::Marker{1400, elements::Orientation::Vertical, false, 0, 0, false};
    d.engine_config = elements::EngineConfiguration{4, "1, 3, 4, 2"};
    d.transducer_cylinder = 1;
    d.place_cylinder_markers(4);
    for (int i = 0; i < 2500; ++i) {
        elements::Arrow a;
        a.x1 = i;
        a.y1 = -i * 3;
        a.x2 = i + 150;
        a.y2 = i * 7;
        // The cast wraps at 256, so i = 300 gives a green of 44.
        a.color = util::Rgba8{255, static_cast<uint8_t>(i), 0, 255};
        a.size = static_cast<uint16_t>(14 + i % 80);
        d.arrows.push_back(a);

        elements::Circle c;
        c.x = i * 2;
        c.y = i;
        c.width = -40 - i;
        c.height = 30 + i;
        c.color = util::Rgba8{0, 255, static_cast<uint8_t>(i), 255};
        // Steps of 0.1 from 1.0 to about 9.9 mostly have no exact binary form, so the text must
        // carry enough digits for the final comparison to find equal floats.
        c.stroke_width = 1.0f + static_cast<float>(i % 90) * 0.1f;
        d.circles.push_back(c);

        elements::TextBox b;
        // The three-byte UTF-8 dash, the line break and the quotes make the JSON writer handle
        // non-ASCII text and escapes.
        b.text = "Pressure at TDC \xE2\x80\x94 cylinder " + std::to_string(i % 8 + 1) + "\nnote \"" +
                 std::to_string(i) + "\"";
        b.x = 400 + i;
        b.y = 300 - i;
        b.font_size = 20;
        b.font_color = util::Rgba8{255, 255, 255, 255};
        b.line_width = 200;
        b.font_family = elements::FontFamily::LiberationSans;
        elements::TextSpan head;
        // Covers the word "Pressure", eight bytes. The second span ends at the size of the text in
        // bytes, so it has to be set after the text and before b is moved into the list.
        head.end = 8;
        head.bold = true;
        elements::TextSpan rest;
        rest.end = static_cast<uint32_t>(b.text.size());
        rest.color = util::Rgba8{255, 0, 0, 255};
        rest.font_family = elements::FontFamily::Roboto;
        b.spans = {head, rest};
        d.text_boxes.push_back(std::move(b));
    }
    for (int i = 0; i < 1250; ++i) {
        d.intermediate_vertical_markers.push_back(
            elements::Marker{300 + i, elements::Orientation::Vertical, i % 2 == 0, 0, i % 5, false});
        // The minus binds before the remainder, so the last value runs from -6 to 0: i = 10 gives
        // -3.
        d.intermediate_reluctor_wheel_markers.push_back(elements::ReluctorWheelMarker{100 + i, false, -i % 7});
    }
    d.authoring_canvas_rect = std::array<float, 4>{0.0f, 0.0f, 1919.5f, 1080.25f};
    return d;
}

// The untimed first call keeps cold caches and first allocations out of the samples. runs must be
// at least 1; with 31 the result is the sixteenth value in order.
template <class F>
double median_ms(int runs, F&& once) {
    once();  // warm-up
    std::vector<double> ms;
    ms.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        once();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main() {
    const DrawingState d = big_drawing();
    std::string text;
    d.to_json(text);
    const nlohmann::json tree = d.to_value();
    const size_t elements = d.arrows.size() + d.circles.size() + d.text_boxes.size() +
                            d.intermediate_vertical_markers.size() + d.intermediate_reluctor_wheel_markers.size();
    constexpr int kRuns = 31;
    // Every timed body adds something from its result here, and the exit status reads it, so the
    // compiler can't drop the work as unused.
    size_t sink = 0;

    const double plain = median_ms(kRuns, [&] {
        const auto j = nlohmann::json::parse(text);
        sink += j.dump().size();
    });
    const double text_form = median_ms(kRuns, [&] {
        std::string out;
        // Starts far smaller than the finished text, so the growth of the buffer is part of the
        // measured time.
        out.reserve(128);
        d.to_json(out);
        auto back = DrawingState::from_json_text(out);
        // A failed parse adds 0 and goes on; the check after the timing is what reports a text
        // form that does not come back.
        sink += back ? back->arrows.size() : 0;
    });
    // No text is written or parsed here, yet the ratio is taken against the baseline that does
    // both.
    const double value_form = median_ms(kRuns, [&] {
        const nlohmann::json v = d.to_value();
        auto back = DrawingState::from_value(v);
        sink += back ? back->arrows.size() : 0;
    });
    const double hash = median_ms(kRuns, [&] { sink += d.content_hash() & 1; });

    // One untimed round trip is compared with the source before any figure is printed, so a text
    // form that loses data ends with status 1 and no timings.
    auto check = DrawingState::from_json_text(text);
    if (!check || *check != d) {
        std::fprintf(stderr, "round trip changed the drawing\n");
        return 1;
    }

    std::printf("drawing: %zu elements, text form %zu bytes, median of %d runs\n", elements, text.size(), kRuns);
    std::printf("nlohmann DOM parse + dump (same text)    %8.2f ms\n", plain);
    std::printf("text form  to_json + from_json_text      %8.2f ms  ratio %.2fx\n", text_form, text_form / plain);
    std::printf("value form to_value + from_value         %8.2f ms  ratio %.2fx\n", value_form, value_form / plain);
    std::printf("content_hash (text form + SipHash-1-3)   %8.2f ms\n", hash);
    // The dump sizes alone take the sum far beyond 42, so a normal run returns 0; the comparison
    // is there to make the sum count.
    return sink == 42 ? 2 : 0;
}
