/*
 * Checks how the engine configuration and the pressure waveform overlay are read and written as
 * JSON text and as a value tree. Both reading tests run a table through expect_both, which takes
 * one reader for both forms. The rest covers the optional engine configuration, where absence is
 * null, and the overlay's exact output, which leaves out the drag start.
 */
#include "elements/engine.hpp"

#include <gtest/gtest.h>

#include "elements/json_rules.hpp"
#include "read_both.hpp"

namespace elements {
namespace {

using testing::expect_both;
using testing::text_of;

TEST(EngineConfiguration, ReadsTheSameInBothForms) {
    const EngineConfiguration four{4, "1, 3, 4, 2"};
    struct Case {
        const char* json;
        bool ok;
        EngineConfiguration expected;
        const char* error;
    };
    // The array form needs exactly two elements, in declaration order. Cylinders span the unsigned
    // 32-bit range: 4294967295 reads, while 4294967296, -1 and 4.0 fail. The firing order must be
    // a string but is not checked against the count: 4294967295 cylinders with `x` are accepted.
    const Case cases[] = {
        {R"({"cylinders": 4, "firing_order": "1, 3, 4, 2"})", true, four, ""},
        {R"([4, "1, 3, 4, 2"])", true, four, ""},
        {R"({"cylinders": 0, "firing_order": ""})", true, {0, ""}, ""},
        {R"({"cylinders": 4294967295, "firing_order": "x"})", true, {4294967295u, "x"}, ""},
        {R"([4])", false, {}, "invalid length 1, expected struct EngineConfiguration with 2 elements"},
        {R"([4, "1", 3])", false, {}, "invalid length 3"},
        {R"({})", false, {}, "missing field `cylinders`"},
        {R"({"firing_order": "1"})", false, {}, "missing field `cylinders`"},
        {R"({"cylinders": 4})", false, {}, "missing field `firing_order`"},
        {R"({"cylinders": -1, "firing_order": "1"})", false, {}, "cylinders"},
        {R"({"cylinders": 4294967296, "firing_order": "1"})", false, {}, "cylinders"},
        {R"({"cylinders": 4.0, "firing_order": "1"})", false, {}, "cylinders"},
        {R"({"cylinders": 4, "firing_order": 1342})", false, {}, "firing_order"},
        {R"({"cylinders": 4, "firing_order": null})", false, {}, "firing_order"},
        {R"("1, 3, 4, 2")", false, {}, "expected struct EngineConfiguration"},
    };
    for (const auto& c : cases) {
        expect_both(c.json, EngineConfiguration::from_json, c.ok, c.expected, c.error);
    }
}

TEST(EngineConfiguration, OptionalFormIsNullWhenAbsent) {
    std::string out;
    write_optional_json(out, std::nullopt);
    out += ',';
    // The writer appends to `out`, so the null, the comma and the object build up in one string.
    // Quotes inside the firing order are escaped.
    write_optional_json(out, EngineConfiguration{4, "1, \"3\""});
    EXPECT_EQ(out, R"(null,{"cylinders":4,"firing_order":"1, \"3\""})");
    EXPECT_TRUE(optional_to_value(std::nullopt).is_null());

    // The nullable wrapper makes null a valid result. The outer value says that the read
    // succeeded, the inner one that there is no configuration.
    auto none = testing::read_text<std::optional<EngineConfiguration>>(
        "null", json_rules::nullable<EngineConfiguration>(EngineConfiguration::from_json));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
}

// Sets the seven required fields only; the four colours stay absent and the label flag keeps its
// default, true.
PressureWaveformOverlays overlay_with_defaults() {
    PressureWaveformOverlays p;
    p.n_cylinders = 4;
    p.cylinders_sequence = {1, 3, 4, 2};
    p.pms = 1;
    p.x = 0;
    p.y = 0;
    p.w = 600;
    p.h = 160;
    return p;
}

TEST(PressureWaveformOverlays, ReadsTheSameInBothForms) {
    const auto defaults = overlay_with_defaults();
    auto coloured = defaults;
    // Matches the array whose eighth to twelfth elements are a colour, three nulls and false.
    coloured.color_power = util::Rgba8{1, 2, 3, 4};
    coloured.label_inside_drawing = false;
    auto negative = defaults;
    // Sequence entries are signed, so -1 is kept, whereas a cylinder count of -4 is refused.
    negative.cylinders_sequence = {-1};

    struct Case {
        const char* json;
        bool ok;
        PressureWaveformOverlays expected;
        const char* error;
    };
    // The seven required fields may be followed by up to four colours and the label flag, so 6 and
    // 13 elements fail. A null stands for an absent colour but not for the label flag, which may
    // be left out yet not be null. In [1,3,4,2.0] the fourth entry fails as a non-integer, at
    // index 3.
    const Case cases[] = {
        {R"({"n_cylinders":4,"cylinders_sequence":[1,3,4,2],"pms":1,"x":0,"y":0,"w":600,"h":160})", true, defaults, ""},
        {R"([4,[1,3,4,2],1,0,0,600,160])", true, defaults, ""},
        {R"([4,[1,3,4,2],1,0,0,600,160,null,null,null,null,true])", true, defaults, ""},
        {R"([4,[1,3,4,2],1,0,0,600,160,[1,2,3,4],null,null,null,false])", true, coloured, ""},
        {R"({"n_cylinders":4,"cylinders_sequence":[1,3,4,2],"pms":1,"x":0,"y":0,"w":600,"h":160,"color_power":null,"label_inside_drawing":true})",
         true, defaults, ""},
        {R"({"n_cylinders":4,"cylinders_sequence":[-1],"pms":1,"x":0,"y":0,"w":600,"h":160})", true, negative, ""},
        // array lengths 7 to 12
        {R"([4,[1,3,4,2],1,0,0,600])", false, {},
         "invalid length 6, expected struct PressureWaveformOverlays with 12 elements"},
        {R"([4,[1,3,4,2],1,0,0,600,160,null,null,null,null,true,0])", false, {}, "invalid length 13"},
        {R"({"n_cylinders":4,"cylinders_sequence":[1,3,4,2],"pms":1,"x":0,"y":0,"w":600})", false, {},
         "missing field `h`"},
        {R"({"n_cylinders":4,"pms":1,"x":0,"y":0,"w":600,"h":160})", false, {}, "missing field `cylinders_sequence`"},
        // null only where the type is optional
        {R"({"n_cylinders":4,"cylinders_sequence":[1,3,4,2],"pms":1,"x":0,"y":0,"w":600,"h":160,"label_inside_drawing":null})",
         false, {}, "label_inside_drawing"},
        {R"({"n_cylinders":4,"cylinders_sequence":null,"pms":1,"x":0,"y":0,"w":600,"h":160})", false, {},
         "cylinders_sequence"},
        {R"({"n_cylinders":4,"cylinders_sequence":[1,3,4,2.0],"pms":1,"x":0,"y":0,"w":600,"h":160})", false, {},
         "cylinders_sequence: [3]"},
        {R"({"n_cylinders":-4,"cylinders_sequence":[],"pms":1,"x":0,"y":0,"w":600,"h":160})", false, {},
         "n_cylinders"},
        {R"({"n_cylinders":4,"cylinders_sequence":[],"pms":1,"x":0,"y":0,"w":600,"h":160,"color_intake":"red"})",
         false, {}, "color_intake"},
        {"true", false, {}, "expected struct PressureWaveformOverlays"},
    };
    for (const auto& c : cases) {
        expect_both(c.json, PressureWaveformOverlays::from_json, c.ok, c.expected, c.error);
    }
}

TEST(PressureWaveformOverlays, WritesEveryKeyAndNeverTheDragStart) {
    auto p = overlay_with_defaults();
    // Nonzero, so that a drag start in the output would break the exact comparisons.
    p.drag_start = {1, 2, 3, 4};
    p.cylinders_sequence = {-1, 2};
    p.color_exhaust = util::Rgba8{165, 112, 42, 255};
    const std::string text = text_of(p);
    EXPECT_EQ(text,
              R"({"n_cylinders":4,"cylinders_sequence":[-1,2],"pms":1,"x":0,"y":0,"w":600,"h":160,)"
              R"("color_power":null,"color_exhaust":[165,112,42,255],"color_intake":null,"color_compression":null,)"
              R"("label_inside_drawing":true})");
    // Here the keys come out sorted, so the colours precede `h` and `n_cylinders`.
    EXPECT_EQ(p.to_value().dump(),
              R"({"color_compression":null,"color_exhaust":[165,112,42,255],"color_intake":null,"color_power":null,)"
              R"("cylinders_sequence":[-1,2],"h":160,"label_inside_drawing":true,"n_cylinders":4,"pms":1,"w":600,"x":0,"y":0})");

    auto back = testing::read_both<PressureWaveformOverlays>(text, PressureWaveformOverlays::from_json);
    ASSERT_TRUE(back.text && back.value);
    // Since the drag start is not in the text, the record read back has zeros, and the expected
    // copy is cleared before the comparison.
    EXPECT_EQ(back.text->drag_start, (std::array<int32_t, 4>{}));
    auto expected = p;
    expected.drag_start = {};
    EXPECT_EQ(*back.text, expected);
    // Writing the record read from the tree gives the original text, which ties the two forms
    // together.
    EXPECT_EQ(text_of(*back.value), text);
}

}  // namespace
}  // namespace elements
