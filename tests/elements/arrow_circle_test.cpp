/*
 * Checks that arrows and circles read alike from JSON text and from a parsed value tree, and that
 * both forms are written as expected. The reading tests walk a table of documents, handing
 * expect_both the reader, the wanted outcome, the record and the wording of the failure. The
 * writing tests compare exact strings, since key order differs between the forms. The circle tests
 * also send stroke widths out and back, where float precision and non-finite values matter.
 */
#include "elements/arrow_circle.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "read_both.hpp"
#include "support/drawing_builders.hpp"

namespace elements {
namespace {

using testing::expect_both;
using testing::text_of;

// Adds colour and size to the shared builder's arrow. Left out, both are absent, which is what a
// null or a missing trailing element must read as.
Arrow arrow(int32_t x1, int32_t y1, int32_t x2, int32_t y2, std::optional<util::Rgba8> c = {},
            std::optional<uint16_t> size = {}) {
    Arrow a = test_support::arrow(x1, y1, x2, y2);
    a.color = c;
    a.size = size;
    return a;
}

TEST(Arrow, ReadsTheSameInBothForms) {
    // Four spellings must give this one arrow: an object, and arrays of four, five and six
    // elements whose trailing entries are null.
    const Arrow plain = arrow(0, 0, 100, 0);
    struct Case {
        const char* json;
        bool ok;
        Arrow expected;
        const char* error;
    };
    // The array form takes four to six elements, so 3 and 7 are refused. Coordinates are signed
    // 32-bit: -2147483648 reads, 2147483648 does not. A size fits 16 unsigned bits, so 65535 reads
    // while 70000 and -1 fail. With both `x1` and `y2` missing the message names `x1`, the field
    // declared first. The unknown key `z` is ignored.
    const Case cases[] = {
        {R"({"x1":0,"y1":0,"x2":100,"y2":0})", true, plain, ""},
        {R"([0,0,100,0])", true, plain, ""},
        {R"([0,0,100,0,null])", true, plain, ""},
        {R"([0,0,100,0,null,null])", true, plain, ""},
        {R"([0,0,100,0,[255,0,0,128],0])", true, arrow(0, 0, 100, 0, util::Rgba8{255, 0, 0, 128}, 0), ""},
        {R"({"x1":-2147483648,"y1":0,"x2":100,"y2":0,"size":65535,"z":1})", true,
         arrow(INT32_MIN, 0, 100, 0, {}, 65535), ""},
        {R"([0,0,100])", false, {}, "invalid length 3, expected struct Arrow with 6 elements"},
        {R"([0,0,100,0,null,null,null])", false, {}, "invalid length 7"},
        {R"({"x1":0,"y1":0,"x2":100})", false, {}, "missing field `y2`"},
        {R"({"y1":0,"x2":100})", false, {}, "missing field `x1`"},
        {R"({"x1":0,"y1":0,"x2":100,"y2":0,"size":70000})", false, {}, "size"},
        {R"({"x1":0,"y1":0,"x2":100,"y2":0,"size":-1})", false, {}, "size"},
        {R"({"x1":0,"y1":0,"x2":100,"y2":0,"size":14.5})", false, {}, "size"},
        {R"({"x1":1.5,"y1":0,"x2":100,"y2":0})", false, {}, "x1"},
        {R"({"x1":2147483648,"y1":0,"x2":100,"y2":0})", false, {}, "x1"},
        // colours: exactly four integers from 0 to 255
        {R"([0,0,100,0,[1,2,3]])", false, {}, "invalid length 3, expected an array of length 4"},
        {R"([0,0,100,0,[1,2,3,4,5]])", false, {}, "color"},
        {R"([0,0,100,0,[1,2,3,256]])", false, {}, "color: [3]"},
        {R"([0,0,100,0,[1,2,-1,4]])", false, {}, "color: [2]"},
        {R"([0,0,100,0,[1,2,3,1.5]])", false, {}, "color: [3]"},
        {R"([0,0,100,0,"#ff0000"])", false, {}, "expected an array of length 4"},
        {R"([0,0,100,0,{"r":1}])", false, {}, "expected an array of length 4"},
        {"[[0,0,100,0]]", false, {}, "x1"},
        {"null", false, {}, "expected struct Arrow"},
    };
    for (const auto& c : cases) {
        expect_both(c.json, Arrow::from_json, c.ok, c.expected, c.error);
    }
}

TEST(Arrow, WritesNullsForAbsentFieldsAndNeverTheDragStart) {
    Arrow a = arrow(0, 0, 100, 0);
    // A nonzero drag start makes a leak into either output show up in the exact comparisons below.
    a.drag_start = {9, 9, 9, 9};
    EXPECT_EQ(text_of(a), R"({"x1":0,"y1":0,"x2":100,"y2":0,"color":null,"size":null})");
    // The JSON library keeps object keys sorted, so `color` comes before `x1` here and `x2` before
    // `y1`, unlike the text above.
    EXPECT_EQ(a.to_value().dump(), R"({"color":null,"size":null,"x1":0,"x2":100,"y1":0,"y2":0})");
    a.color = util::Rgba8{255, 255, 0, 255};
    a.size = 14;
    EXPECT_EQ(text_of(a), R"({"x1":0,"y1":0,"x2":100,"y2":0,"color":[255,255,0,255],"size":14})");
}

Circle circle(int32_t x, int32_t y, int32_t w, int32_t h, std::optional<util::Rgba8> c = {},
              std::optional<float> stroke = {}) {
    Circle k = test_support::circle(x, y, w, h);
    k.color = c;
    k.stroke_width = stroke;
    return k;
}

TEST(Circle, ReadsTheSameInBothForms) {
    struct Case {
        const char* json;
        bool ok;
        Circle expected;
        const char* error;
    };
    // A negative width is kept as given, here -40. The stroke width takes integer, decimal and
    // exponent forms, such as 3, 2.5 and 4e-1, but no string or boolean. The integer width refuses
    // 4e1 even though that equals 40.
    const Case cases[] = {
        {R"({"x":10,"y":20,"width":-40,"height":30})", true, circle(10, 20, -40, 30), ""},
        {R"([10,20,-40,30,null,3])", true, circle(10, 20, -40, 30, {}, 3.0f), ""},
        {R"([10,20,-40,30,null,2.5])", true, circle(10, 20, -40, 30, {}, 2.5f), ""},
        {R"([10,20,-40,30,null,4e-1])", true, circle(10, 20, -40, 30, {}, 0.4f), ""},
        {R"([10,20,-40,30,null,0.1])", true, circle(10, 20, -40, 30, {}, 0.1f), ""},
        {R"([10,20,-40,30,[0,255,0,255]])", true, circle(10, 20, -40, 30, util::Rgba8{0, 255, 0, 255}), ""},
        {R"([10,20,-40])", false, {}, "invalid length 3, expected struct Circle with 6 elements"},
        {R"({"x":10,"y":20,"height":30})", false, {}, "missing field `width`"},
        {R"({"x":10,"y":20,"width":4e1,"height":30})", false, {}, "width"},
        {R"({"x":10,"y":20,"width":40,"height":30,"stroke_width":"2"})", false, {}, "stroke_width"},
        {R"({"x":10,"y":20,"width":40,"height":30,"stroke_width":true})", false, {}, "stroke_width"},
    };
    for (const auto& c : cases) {
        expect_both(c.json, Circle::from_json, c.ok, c.expected, c.error);
    }
}

TEST(Circle, StrokeWidthIsShortestInTextAndWidenedInTheValueTree) {
    Circle c = circle(0, 0, 41, 40, {}, 0.1f);
    EXPECT_EQ(text_of(c), R"({"x":0,"y":0,"width":41,"height":40,"color":null,"stroke_width":0.1})");
    // The tree holds the number as a 64-bit double. The float nearest 0.1 widens to
    // 0.10000000149011612, while the text prints the shortest decimal that identifies the same
    // float.
    EXPECT_EQ(c.to_value()["stroke_width"].dump(), "0.10000000149011612");
    c.stroke_width = 3.0f;
    EXPECT_EQ(text_of(c), R"({"x":0,"y":0,"width":41,"height":40,"color":null,"stroke_width":3.0})");

    // Both forms give back the same 32-bit value.
    for (float w : {0.1f, 1.0f / 3.0f, 1e-7f, 3.4e38f, 1234.5f}) {
        // The values stress both digits and exponents: one third has no finite decimal, and 3.4e38
        // lies just under the largest float.
        c.stroke_width = w;
        auto t = testing::read_text<Circle>(text_of(c), Circle::from_json);
        auto v = testing::read_value<Circle>(c.to_value(), Circle::from_json);
        ASSERT_TRUE(t && v);
        EXPECT_EQ(t->stroke_width, w);
        EXPECT_EQ(v->stroke_width, w);
    }
}

TEST(Circle, NonFiniteStrokeWidthIsWrittenAsNullAndReadsBackAbsent) {
    for (float w : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        // JSON has no infinity or NaN, so these become null, which reads as an absent width; the
        // original value is lost.
        Circle c = circle(0, 0, 1, 1, {}, w);
        const std::string text = text_of(c);
        EXPECT_NE(text.find("\"stroke_width\":null"), std::string::npos);
        EXPECT_TRUE(c.to_value()["stroke_width"].is_null());
        auto back = testing::read_both<Circle>(text, Circle::from_json);
        // Both results are dereferenced below, so a failed read must stop the test here.
        ASSERT_TRUE(back.text && back.value);
        EXPECT_FALSE(back.text->stroke_width);
        EXPECT_FALSE(back.value->stroke_width);
    }
}

}  // namespace
}  // namespace elements
