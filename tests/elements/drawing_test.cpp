/*
 * Checks the whole drawing record: reading from JSON text and from a parsed tree, writing both
 * forms, cloning, hashing and the nesting limit. Two helpers build documents as an object or an
 * array, so that a case states only what differs from a minimal valid drawing. The reading table
 * runs each document through the record reader and then through the two document entry points. The
 * round-trip, clone and hash tests start from a shared, filled sample and change copies of it to
 * show which state is saved, copied or counted as content.
 */
#include "elements/drawing.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "read_both.hpp"
#include "sample_drawing.hpp"
#include "util/siphash.hpp"

namespace elements {
namespace {

using testing::sample_drawing;
using testing::text_of;

// The nine required keys with neutral values, in declaration order.
const std::vector<std::pair<std::string, std::string>> kRequired = {
    {"degree_offset_360", "0"},
    {"intermediate_vertical_markers", "[]"},
    {"intermediate_horizontal_markers", "[]"},
    {"arrows", "[]"},
    {"text_boxes", "[]"},
    {"circles", "[]"},
    {"intermediate_reluctor_wheel_markers", "[]"},
    {"reluctor_wheel_marker_y", "0"},
    {"reluctor_wheel_marker_height", "0"},
};

// An object of the required keys with `changes` applied: a key present gets the new value,
// another key is appended, and the value "-" removes the key.
std::string object_with(std::vector<std::pair<std::string, std::string>> changes) {
    // Works on a copy, so the shared list stays intact and each document starts from all nine
    // keys.
    auto fields = kRequired;
    for (auto& [key, value] : changes) {
        // A search by key keeps the field order when a value is replaced; only new keys go to the
        // end.
        auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == key; });
        if (value == "-") {
            if (it != fields.end()) fields.erase(it);
        } else if (it != fields.end()) {
            it->second = value;
        } else {
            fields.emplace_back(key, value);
        }
    }
    // The values go in as raw JSON, so a string value must bring its own quotes.
    std::string out = "{";
    for (size_t i = 0; i < fields.size(); ++i) {
        out += (i == 0 ? "\"" : ",\"") + fields[i].first + "\":" + fields[i].second;
    }
    return out + "}";
}

// The array form cut to its first `n` elements (22 = with the rectangle, 23 = one too many).
std::string array_of(size_t n) {
    // The entries follow declaration order. The tenth is 1, the default transducer cylinder, so 21
    // elements read as the same drawing as the object form. The table has 23 entries, so `n` must
    // not exceed 23.
    static const char* kElements[] = {"null", "null", "0",    "[]",   "[]", "null", "null", "null",
                                      "null", "1",    "[]",   "[]",   "[]", "null", "null", "null",
                                      "[]",   "0",    "0",    "null", "null", "[0,0,1920,1080]", "0"};
    std::string out = "[";
    for (size_t i = 0; i < n; ++i) {
        out += (i == 0 ? "" : ",") + std::string(kElements[i]);
    }
    return out + "]";
}

// The drawing a reader must return when only the required keys are given, since their values are
// neutral and the other fields are absent or defaulted.
DrawingState read_default() {
    DrawingState d;
    d.transducer_cylinder = 1;  // the declared default, not the empty drawing's 0
    return d;
}

TEST(DrawingState, ReadsTheSameDocumentsInBothForms) {
    const DrawingState base = read_default();
    DrawingState with_rect = base;
    with_rect.authoring_canvas_rect = std::array<float, 4>{0, 0, 1920, 1080};
    DrawingState tenth = base;
    // The first number is narrowed to the float nearest 0.1, and 3e20 still fits a float; 1e39 in
    // the table does not, and fails at index 3.
    tenth.authoring_canvas_rect = std::array<float, 4>{0.1f, -2.5f, 3e20f, 0};
    DrawingState zero_cylinder = base;
    // An explicit 0 must survive and not be replaced by the default 1.
    zero_cylinder.transducer_cylinder = 0;
    DrawingState lowest = base;
    lowest.degree_offset_360 = std::numeric_limits<int32_t>::min();

    struct Case {
        std::string json;
        bool ok;
        DrawingState expected;
        const char* error;
    };
    // With `arrows` and `text_boxes` both gone, the message names `arrows`, the one declared
    // first. Integers must be written as integers: 2.0 and 4e2 fail even though they are whole.
    // The limits are exact: 4294967296 is one past the unsigned 32-bit range and 2147483648 one
    // past the signed one. Errors inside arrays carry the index, as in [3] for the fourth number.
    const Case cases[] = {
        {object_with({}), true, base, ""},
        {"{}", false, {}, "missing field `degree_offset_360`"},
        {object_with({{"text_boxes", "-"}, {"arrows", "-"}}), false, {}, "missing field `arrows`"},
        // array lengths: 21 or 22
        {array_of(21), true, base, ""},
        {array_of(22), true, with_rect, ""},
        {array_of(20), false, {}, "invalid length 20, expected struct DrawingState with 22 elements"},
        {array_of(23), false, {}, "invalid length 23"},
        {array_of(8), false, {}, "invalid length 8"},  // at `arrows`, past two defaulted fields
        {"[]", false, {}, "invalid length 0"},
        // unknown keys are skipped with their values
        {object_with({{"future_field", R"({"x":[1,{"y":null}]})"}}), true, base, ""},
        // null only for optional fields
        {object_with({{"arrows", "null"}}), false, {}, "arrows"},
        {object_with({{"engine_config", "null"}, {"pressure_waveform", "null"}, {"reluctor_wheel_teeth_count", "null"}}),
         true, base, ""},
        {object_with({{"intermediate_vertical_markers", "[null]"}}), false, {}, "intermediate_vertical_markers: [0]"},
        {object_with({{"vertical_marker_zero_degrees", "null"}}), true, base, ""},
        // integer forms
        {object_with({{"transducer_cylinder", "0"}}), true, zero_cylinder, ""},
        {object_with({{"transducer_cylinder", "-1"}}), false, {}, "transducer_cylinder"},
        {object_with({{"transducer_cylinder", "4294967296"}}), false, {}, "transducer_cylinder"},
        {object_with({{"degree_offset_360", "2.0"}}), false, {}, "degree_offset_360"},
        {object_with({{"degree_offset_360", "400.0"}}), false, {}, "degree_offset_360"},
        {object_with({{"degree_offset_360", "4e2"}}), false, {}, "degree_offset_360"},
        {object_with({{"degree_offset_360", "2147483648"}}), false, {}, "degree_offset_360"},
        {object_with({{"degree_offset_360", "-2147483648"}}), true, lowest, ""},
        {object_with({{"reluctor_wheel_teeth_count", "-1"}}), false, {}, "reluctor_wheel_teeth_count"},
        // the rectangle: four numbers, integers accepted, null absent
        {object_with({{"authoring_canvas_rect", "null"}}), true, base, ""},
        {object_with({{"authoring_canvas_rect", "[0,0,1920,1080]"}}), true, with_rect, ""},
        {object_with({{"authoring_canvas_rect", "[0.1,-2.5,3e20,0.0]"}}), true, tenth, ""},
        {object_with({{"authoring_canvas_rect", "[0,0,1920]"}}), false, {}, "authoring_canvas_rect"},
        {object_with({{"authoring_canvas_rect", "[0,0,1920,1080,0]"}}), false, {}, "authoring_canvas_rect"},
        {object_with({{"authoring_canvas_rect", R"([0,0,1920,"1080"])"}}), false, {}, "authoring_canvas_rect: [3]"},
        {object_with({{"authoring_canvas_rect", "[0,0,1920,1e39]"}}), false, {}, "authoring_canvas_rect: [3]"},
        // not a drawing
        {"null", false, {}, "expected struct DrawingState"},
        {R"("drawing")", false, {}, "expected struct DrawingState"},
    };
    for (const auto& c : cases) {
        testing::expect_both(c.json, DrawingState::from_json, c.ok, c.expected, c.error);
        // The document entry points agree with the record reader.
        auto text = DrawingState::from_json_text(c.json);
        // The parse throws on malformed JSON, so the documents in the table must be well formed;
        // the failures tested come from the reader.
        auto value = DrawingState::from_value(nlohmann::json::parse(c.json));
        EXPECT_EQ(text.has_value(), c.ok);
        EXPECT_EQ(value.has_value(), c.ok);
        // The error is read only when there is one. A tree has no line numbers, so its messages
        // must not carry a made-up position.
        if (!c.ok && !value) {
            EXPECT_EQ(value.error().find("line 0"), std::string::npos) << value.error();
        }
    }
}

TEST(DrawingState, RepeatedKeyFailsOnlyTheTextForm) {
    // Dropping the opening brace of the full object joins it to the new prefix, so the key appears
    // first with 1 and then with 0.
    const std::string twice = R"({"degree_offset_360":1,)" + object_with({}).substr(1);
    auto text = DrawingState::from_json_text(twice);
    EXPECT_FALSE(text);
    // The tree already has one entry per key when the reader sees it, so the repeat cannot be
    // detected here.
    auto value = DrawingState::from_value(nlohmann::json::parse(twice));
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(value->degree_offset_360, 0);  // the DOM parser kept the last value

    // Also inside a key that no field bears.
    const std::string nested = object_with({{"unknown", R"({"a":1,"a":2})"}});
    // The text reader must look for repeats even in values it skips.
    EXPECT_FALSE(DrawingState::from_json_text(nested));
    EXPECT_TRUE(DrawingState::from_value(nlohmann::json::parse(nested)));
}

TEST(DrawingState, EmptyDrawingTextForm) {
    const DrawingState e = DrawingState::empty();
    // Absent optional fields are written as null, in declaration order, except the rectangle,
    // whose key is omitted; hence 21 keys and not 22.
    EXPECT_EQ(text_of(e),
              R"({"vertical_marker_zero_degrees":null,"vertical_marker_720_degrees":null,"degree_offset_360":0,)"
              R"("intermediate_vertical_markers":[],"intermediate_horizontal_markers":[],)"
              R"("horizontal_marker_zero_oscilloscope":null,"horizontal_marker_atmospheric_pressure":null,)"
              R"("intermediate_vertical_marker_list":null,"engine_config":null,"transducer_cylinder":0,"arrows":[],)"
              R"("text_boxes":[],"circles":[],"pressure_waveform":null,"reluctor_wheel_first_tooth":null,)"
              R"("reluctor_wheel_last_tooth":null,"intermediate_reluctor_wheel_markers":[],"reluctor_wheel_marker_y":0,)"
              R"("reluctor_wheel_marker_height":0,"reluctor_wheel_teeth_count":null,)"
              R"("reluctor_wheel_missing_teeth_count":null})");
    EXPECT_EQ(e.to_value().size(), 21u);
    EXPECT_FALSE(e.to_value().contains("authoring_canvas_rect"));
}

TEST(DrawingState, RoundTripsAreByteExactInBothForms) {
    DrawingState d = sample_drawing();
    // Set so that the comparisons below show it is dropped from the output, and that nothing else
    // is.
    d.animation_marker = Marker{123, Orientation::Vertical, false, 0, 0, true};

    const std::string text = text_of(d);
    EXPECT_TRUE(text.starts_with(R"({"vertical_marker_zero_degrees":)"));
    EXPECT_TRUE(text.ends_with(R"("authoring_canvas_rect":[0.1,64.5,1234.5,1e-7]})")) << text;

    auto from_text = DrawingState::from_json_text(text);
    ASSERT_TRUE(from_text) << from_text.error();
    DrawingState expected = d;
    expected.animation_marker.reset();  // neither form carries it
    EXPECT_EQ(*from_text, expected);
    // Equal records are not enough: writing the drawing again must give the same bytes.
    EXPECT_EQ(text_of(*from_text), text);

    const nlohmann::json tree = d.to_value();
    // The tree prints with sorted keys, so `arrows` comes first and `vertical_marker_zero_degrees`
    // last, whatever the declaration order.
    const std::string printed = tree.dump();
    EXPECT_TRUE(printed.starts_with(R"({"arrows":)"));
    EXPECT_TRUE(printed.ends_with(R"("vertical_marker_zero_degrees":{"coordinate":200,"dashed":false,"degrees":0,)"
                                  R"("highlighted":true,"label_offset":0,"orientation":"Vertical"}})"));
    EXPECT_NE(printed.find(R"("authoring_canvas_rect":[0.10000000149011612,64.5,1234.5,)"), std::string::npos);

    // Value form straight, and after printing and parsing as the case store does.
    for (const nlohmann::json& t : {tree, nlohmann::json::parse(printed)}) {
        // Parsing stores non-negative integers as unsigned, while a tree built in code may hold
        // signed ones, so the reader must take both and the rewritten tree must compare equal.
        auto from_tree = DrawingState::from_value(t);
        ASSERT_TRUE(from_tree) << from_tree.error();
        EXPECT_EQ(*from_tree, expected);
        EXPECT_EQ(from_tree->to_value(), tree);
        EXPECT_EQ(from_tree->to_value().dump(), printed);
        EXPECT_EQ(text_of(*from_tree), text);  // across the forms too
    }
}

TEST(DrawingState, RectangleThatCannotBeReadBackIsLeftOut) {
    DrawingState d = read_default();
    // One infinite element drops the whole key, because JSON cannot express infinity and the
    // reader insists on four numbers. The drawing stays readable, at the cost of the three finite
    // values.
    d.authoring_canvas_rect = std::array<float, 4>{0, 0, std::numeric_limits<float>::infinity(), 1080};
    EXPECT_EQ(text_of(d).find("authoring_canvas_rect"), std::string::npos);
    EXPECT_FALSE(d.to_value().contains("authoring_canvas_rect"));
    auto back = DrawingState::from_json_text(text_of(d));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->authoring_canvas_rect);
}

TEST(DrawingState, CloneIsDeepAndKeepsTheAnimationMarker) {
    DrawingState d = sample_drawing();
    d.animation_marker = Marker{5, Orientation::Vertical, false, 0, 0, false};
    d.text_boxes[0].cursor = 4;
    d.text_boxes[0].editing = true;
    d.arrows[0].drag_start = {1, 2, 3, 4};
    // The copy is compared before it is changed, then edited inside nested vectors; a shared
    // buffer would let the edits reach the original.
    DrawingState copy = d.clone();
    EXPECT_EQ(copy, d);
    copy.text_boxes[0].spans[0].bold = false;
    copy.intermediate_vertical_marker_list->push_back(Marker{});
    EXPECT_TRUE(d.text_boxes[0].spans[0].bold);
    EXPECT_EQ(d.intermediate_vertical_marker_list->size(), 3u);
}

TEST(DrawingState, ContentHashCoversTheTextFormWithEveryHighlightOff) {
    const DrawingState d = sample_drawing();
    // This ties the hash to the text writer: a field added to the text changes the hash too.
    EXPECT_EQ(d.content_hash(), util::siphash13(text_of(d.without_highlights())));
    // Fixed across runs and processes: the text form of the empty drawing, hashed with zero keys.
    EXPECT_EQ(DrawingState::empty().content_hash(), util::siphash13(text_of(DrawingState::empty())));

    DrawingState dragging = d;
    dragging.animation_marker = Marker{42, Orientation::Vertical, false, 0, 0, true};
    // Neither form writes the animation marker, so a drag in progress does not look like an edit.
    EXPECT_EQ(dragging.content_hash(), d.content_hash());

    DrawingState editing = d;
    // Editing state is not content either: a cursor move or a started drag must leave the hash
    // alone.
    editing.text_boxes[0].cursor = 7;
    editing.text_boxes[0].editing = true;
    editing.circles[0].drag_start = {1, 1, 1, 1};
    EXPECT_EQ(editing.content_hash(), d.content_hash());

    // A highlight shows what the pointer is on or what is in hand: no change to the drawing.
    DrawingState hovered = d;
    hovered.vertical_marker_zero_degrees->highlighted = false;
    hovered.intermediate_vertical_marker_list->at(1).highlighted = true;
    hovered.reluctor_wheel_first_tooth->highlighted = false;
    hovered.text_boxes[0].highlighted = false;
    EXPECT_EQ(hovered.content_hash(), d.content_hash());
    EXPECT_NE(text_of(hovered), text_of(d)) << "the text form keeps them";

    // The flag of every kind of record counts, alone, and none is left on without highlights.
    const DrawingState plain = d.without_highlights();
    EXPECT_FALSE(plain.has_highlights());
    using Flag = bool& (*)(DrawingState&);
    // Lambdas without captures convert to plain function pointers, and each returns a reference so
    // that the loop can set the flag. The indexes rely on the sample having these records, such as
    // a third entry in the vertical marker list.
    const Flag flags[] = {
        [](DrawingState& x) -> bool& { return x.vertical_marker_zero_degrees->highlighted; },
        [](DrawingState& x) -> bool& { return x.vertical_marker_720_degrees->highlighted; },
        [](DrawingState& x) -> bool& { return x.horizontal_marker_zero_oscilloscope->highlighted; },
        [](DrawingState& x) -> bool& { return x.horizontal_marker_atmospheric_pressure->highlighted; },
        [](DrawingState& x) -> bool& { return x.intermediate_vertical_markers[0].highlighted; },
        [](DrawingState& x) -> bool& { return x.intermediate_horizontal_markers[1].highlighted; },
        [](DrawingState& x) -> bool& { return x.intermediate_vertical_marker_list->at(2).highlighted; },
        [](DrawingState& x) -> bool& { return x.reluctor_wheel_first_tooth->highlighted; },
        [](DrawingState& x) -> bool& { return x.reluctor_wheel_last_tooth->highlighted; },
        [](DrawingState& x) -> bool& { return x.intermediate_reluctor_wheel_markers[0].highlighted; },
        [](DrawingState& x) -> bool& { return x.text_boxes[1].highlighted; },
    };
    for (size_t i = 0; i < std::size(flags); ++i) {
        // A fresh copy for each pass keeps just one flag on. If flags piled up, an earlier one
        // would hide a kind that has_highlights fails to look at.
        DrawingState one = plain;
        flags[i](one) = true;
        EXPECT_TRUE(one.has_highlights()) << "flag " << i;
        EXPECT_EQ(one.content_hash(), plain.content_hash()) << "flag " << i;
        EXPECT_FALSE(one.without_highlights().has_highlights()) << "flag " << i;
    }

    DrawingState reordered = d;
    // Order is content: the same arrows in another sequence give another text.
    std::swap(reordered.arrows[0], reordered.arrows[1]);
    EXPECT_NE(reordered.content_hash(), d.content_hash());

    DrawingState moved = d;
    moved.arrows[0].x1 += 1;
    EXPECT_NE(moved.content_hash(), d.content_hash());

    // Clearing a loaded drawing counts as a change unless it was already empty.
    EXPECT_NE(DrawingState::empty().content_hash(), d.content_hash());
    // A default-built drawing and empty() must hash alike, so both count as the same cleared
    // state.
    EXPECT_EQ(DrawingState::empty().content_hash(), DrawingState{}.content_hash());
}

TEST(DrawingState, NestingIsBoundedAlikeInBothForms) {
    // Unknown keys may nest; both forms accept the same depth and refuse one level more.
    auto nested = [](size_t levels) {
        // Two levels, for example, give a value of [[]] under the unknown key.
        return object_with({{"deep", std::string(levels, '[') + std::string(levels, ']')}});
    };
    for (size_t levels : {kMaxJsonDepth - 1, kMaxJsonDepth}) {
        SCOPED_TRACE(levels);
        const std::string json = nested(levels);
        // With kMaxJsonDepth - 1 brackets the object brings the total to exactly the limit, which
        // passes; one more bracket goes over it.
        const bool ok = levels + 1 <= kMaxJsonDepth;  // the drawing's own object is one level
        EXPECT_EQ(DrawingState::from_json_text(json).has_value(), ok);
        EXPECT_EQ(DrawingState::from_value(nlohmann::json::parse(json)).has_value(), ok);
    }
}

}  // namespace
}  // namespace elements
