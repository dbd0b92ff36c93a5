/*
 * Checks how two marker records are read from and written to JSON. Table rows go through
 * expect_both, which reads the same text by the strict parser and by way of an nlohmann tree and
 * demands the same outcome from both. On failure the message only has to contain the row's
 * substring. Writing is compared as exact text, in declaration order from to_json and in sorted
 * order from to_value. A repeated key gives different results in the two forms, so it is tested
 * outside the tables.
 */
#include "elements/markers.hpp"

#include <gtest/gtest.h>

#include "read_both.hpp"

namespace elements {
namespace {

using testing::read_both;
using testing::text_of;

// Serves both as input and as expected output, so its key order and the absence of spaces matter:
// text_of must reproduce it byte for byte.
constexpr const char* kCanonical =
    R"({"coordinate":400,"orientation":"Vertical","dashed":false,"degrees":0,"label_offset":0,"highlighted":false})";

// Only one of the last two fields is looked at per row, so failing rows leave expected as {} and
// good rows leave error empty.
struct Case {
    const char* json;
    bool ok;
    Marker expected;     // when ok
    const char* error;   // substring of the error when not ok
};

// The parameters follow the field order of Marker, which is also the order of the six elements in
// the array form.
Marker marker(int32_t c, Orientation o, bool dashed, int32_t deg, int32_t off, bool hl) {
    return Marker{c, o, dashed, deg, off, hl};
}

TEST(Marker, ReadsTheSameInBothForms) {
    const Marker plain = marker(400, Orientation::Vertical, false, 0, 0, false);
    // Both limits of int32_t are read and one step beyond either is an error, so a coordinate
    // never wraps. 18446744073709551616 is one more than 64 unsigned bits can hold; nlohmann's
    // parser turns such a number into a float, and the value form must still refuse it. An
    // orientation may be a plain string or an object with one variant key whose value is null.
    const Case cases[] = {
        {kCanonical, true, plain, ""},
        // keys in any order, unknown keys skipped whatever their value
        {R"({"highlighted":false,"label_offset":0,"degrees":0,"dashed":false,"orientation":"Vertical","coordinate":400,"color":[1,2,{"x":[]}]})",
         true, plain, ""},
        {R"([400,"Horizontal",true,90,0,false])", true, marker(400, Orientation::Horizontal, true, 90, 0, false), ""},
        {R"({"coordinate":-2147483648,"orientation":{"Horizontal":null},"dashed":true,"degrees":2147483647,"label_offset":-3,"highlighted":true})",
         true, marker(INT32_MIN, Orientation::Horizontal, true, INT32_MAX, -3, true), ""},
        // missing keys name the first missing one in declaration order
        {R"({"coordinate":400,"orientation":"Vertical","dashed":false,"degrees":0,"label_offset":0})", false, {},
         "missing field `highlighted`"},
        {R"({"coordinate":400,"orientation":"Vertical","dashed":false,"highlighted":false})", false, {},
         "missing field `degrees`"},
        // array lengths: exactly six
        {R"([400,"Horizontal",true,90,0])", false, {}, "invalid length 5, expected struct Marker with 6 elements"},
        {R"([400,"Horizontal",true,90,0,false,1])", false, {}, "invalid length 7"},
        {R"([])", false, {}, "invalid length 0"},
        // orientation forms
        {R"([400,"vertical",true,90,0,false])", false, {}, "unknown variant `vertical`, expected `Vertical` or `Horizontal`"},
        {R"([400,{"Vertical":null},true,90,0,false])", true, marker(400, Orientation::Vertical, true, 90, 0, false), ""},
        {R"([400,{"Vertical":0},true,90,0,false])", false, {}, "expected unit"},
        {R"([400,{},true,90,0,false])", false, {}, "orientation"},
        {R"([400,{"Vertical":null,"Horizontal":null},true,90,0,false])", false, {}, "orientation"},
        {R"([400,0,true,90,0,false])", false, {}, "orientation"},
        {R"([400,null,true,90,0,false])", false, {}, "orientation"},
        // integer forms: no fraction, no exponent, within i32
        {R"([400.0,"Vertical",true,90,0,false])", false, {}, "coordinate"},
        {R"([4e2,"Vertical",true,90,0,false])", false, {}, "coordinate"},
        {R"([2147483648,"Vertical",true,90,0,false])", false, {}, "coordinate"},
        {R"([-2147483649,"Vertical",true,90,0,false])", false, {}, "coordinate"},
        {R"([18446744073709551616,"Vertical",true,90,0,false])", false, {}, "coordinate"},
        // booleans only
        {R"([400,"Vertical",1,90,0,false])", false, {}, "dashed"},
        {R"([400,"Vertical","false",90,0,false])", false, {}, "dashed"},
        {R"([400,"Vertical",null,90,0,false])", false, {}, "dashed"},
        // not a record
        {"null", false, {}, "invalid type: null, expected struct Marker"},
        {R"("Vertical")", false, {}, "expected struct Marker"},
        {"400", false, {}, "expected struct Marker"},
    };
    for (const auto& c : cases) {
        // The ASSERT lines inside expect_both leave only that helper, so a failing row does not
        // keep the later rows from running.
        testing::expect_both(c.json, Marker::from_json, c.ok, c.expected, c.error);
    }
}

TEST(Marker, WritesKeysInDeclarationOrderAndSortedInTheValueTree) {
    const Marker m = marker(400, Orientation::Vertical, false, 0, 0, false);
    EXPECT_EQ(text_of(m), kCanonical);
    // nlohmann::json keeps object keys sorted by default, so "dashed" comes second here, while the
    // text form writes "orientation" there.
    EXPECT_EQ(m.to_value().dump(),
              R"({"coordinate":400,"dashed":false,"degrees":0,"highlighted":false,"label_offset":0,"orientation":"Vertical"})");

    // Values away from the defaults, with negative numbers and 540 degrees, go through a full
    // round trip. Writing the record that was read back must give the same text again, and the
    // tree from to_value must read back to the same record without passing through text.
    const Marker odd = marker(-7, Orientation::Horizontal, true, 540, -12, true);
    const std::string text = text_of(odd);
    auto back = read_both<Marker>(text, Marker::from_json);
    // Both results must hold a value before the text one is dereferenced below.
    ASSERT_TRUE(back.text && back.value);
    EXPECT_EQ(*back.text, odd);
    EXPECT_EQ(text_of(*back.text), text);
    auto from_tree = testing::read_value<Marker>(odd.to_value(), Marker::from_json);
    ASSERT_TRUE(from_tree);
    EXPECT_EQ(*from_tree, odd);
}

TEST(Marker, RepeatedKeyFailsTheTextRead) {
    // The key coordinate appears twice, with 1 and then 2. expect_both cannot be used for this
    // input, since it requires both forms to succeed or both to fail.
    const char* json =
        R"({"coordinate":1,"coordinate":2,"orientation":"Vertical","dashed":false,"degrees":0,"label_offset":0,"highlighted":false})";
    auto r = read_both<Marker>(json, Marker::from_json);
    EXPECT_FALSE(r.text);
    // The DOM parser keeps the last value; the value form never sees the repetition.
    ASSERT_TRUE(r.value);
    EXPECT_EQ(r.value->coordinate, 2);
}

TEST(ReluctorWheelMarker, ReadsTheSameInBothForms) {
    struct TickCase {
        const char* json;
        bool ok;
        ReluctorWheelMarker expected;
        const char* error;
    };
    // The same rules hold for this smaller record: unknown keys such as "y" are skipped, and the
    // array form needs exactly three elements. {"x":100} lacks two keys and the error names
    // highlighted, the earlier one. A fraction such as 1.5 is refused, not rounded.
    const TickCase cases[] = {
        {R"({"x":100,"highlighted":true,"label_offset":0})", true, {100, true, 0}, ""},
        {R"([100,true,0])", true, {100, true, 0}, ""},
        {R"({"label_offset":-4,"x":-100,"highlighted":false,"y":5})", true, {-100, false, -4}, ""},
        {R"({"x":100})", false, {}, "missing field `highlighted`"},
        {R"([100,true])", false, {}, "invalid length 2, expected struct ReluctorWheelMarker with 3 elements"},
        {R"([100,true,0,0])", false, {}, "invalid length 4"},
        {R"({"x":1.5,"highlighted":true,"label_offset":0})", false, {}, "x"},
        {"null", false, {}, "expected struct ReluctorWheelMarker"},
    };
    for (const auto& c : cases) {
        testing::expect_both(c.json, ReluctorWheelMarker::from_json, c.ok, c.expected, c.error);
    }
    // The order differs between the two outputs again: x leads in the text form and comes last in
    // the sorted tree.
    const ReluctorWheelMarker tick{100, true, 0};
    EXPECT_EQ(text_of(tick), R"({"x":100,"highlighted":true,"label_offset":0})");
    EXPECT_EQ(tick.to_value().dump(), R"({"highlighted":true,"label_offset":0,"x":100})");
}

}  // namespace
}  // namespace elements
