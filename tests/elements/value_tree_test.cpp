/*
 * Checks that strict_from_value turns an nlohmann tree into the same strict value that reading its
 * printed text would give, and refuses trees that have no valid printed form. The later tests look
 * at the records built on top: the number kinds that to_value produces, and repeated keys, the one
 * place where reading text and reading a parsed tree are expected to differ.
 */
#include "elements/value_tree.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "elements/arrow_circle.hpp"
#include "elements/drawing.hpp"
#include "elements/engine.hpp"
#include "elements/markers.hpp"
#include "elements/text_box.hpp"
#include "read_both.hpp"

namespace elements {
namespace {

using util::json::Kind;
using Json = nlohmann::json;

TEST(ValueTree, NumbersTakeTheKindTheirPrintedTextWouldHave) {
    struct Case {
        Json in;
        Kind kind;
        const char* text;  // raw number text for floats
    };
    // 9223372036854775808 is one more than the largest signed 64-bit value, so it needs UInt,
    // while an unsigned 5 fits Int. 400.0 keeps its fraction and stays a float. Infinity and NaN
    // have no JSON spelling and become null.
    const Case cases[] = {
        {Json(int64_t{-5}), Kind::Int, ""},
        {Json(uint64_t{5}), Kind::Int, ""},
        {Json(uint64_t{9223372036854775808u}), Kind::UInt, ""},
        {Json(400.0), Kind::Float, "400.0"},
        {Json(0.1), Kind::Float, "0.1"},
        {Json(static_cast<double>(0.1f)), Kind::Float, "0.10000000149011612"},
        {Json(std::numeric_limits<double>::infinity()), Kind::Null, ""},
        {Json(std::nan("")), Kind::Null, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.dump());
        auto v = strict_from_value(c.in);
        ASSERT_TRUE(v) << v.error();
        EXPECT_EQ(v->kind, c.kind);
        if (c.kind == Kind::Float) {
            EXPECT_EQ(v->s, c.text);
        }
    }
    // A 64-bit float read into a 32-bit field rounds to the nearest float.
    auto tenth = strict_from_value(Json(0.1));
    ASSERT_TRUE(tenth);
    EXPECT_EQ(util::json::as_f32(*tenth), 0.1f);
}

TEST(ValueTree, RefusesWhatCouldNotBePrintedAsJson) {
    EXPECT_FALSE(strict_from_value(Json("\xC3")));                   // cut-off sequence
    EXPECT_FALSE(strict_from_value(Json("\xED\xA0\x80")));           // surrogate
    EXPECT_FALSE(strict_from_value(Json::object({{"\xFF", 1}})));    // key
    // JSON has no binary type, so this nlohmann extension has to be refused.
    EXPECT_FALSE(strict_from_value(Json::binary({1, 2, 3})));
    EXPECT_TRUE(strict_from_value(Json("ol\xC3\xA1 \xF0\x9F\x98\x80")));
}

// A non-negative signed field is stored as an unsigned number, as parsing its text would do; -3
// stays signed.
TEST(ValueTree, SignedFieldsBecomeUnsignedWhenNotNegative) {
    Marker m{400, Orientation::Vertical, false, 0, -3, false};
    const Json v = m.to_value();
    EXPECT_TRUE(v["coordinate"].is_number_unsigned());
    EXPECT_FALSE(v["label_offset"].is_number_unsigned());
    EXPECT_EQ(v["label_offset"].get<int64_t>(), -3);
    EXPECT_TRUE((EngineConfiguration{4, "1"}.to_value()["cylinders"].is_number_unsigned()));
}

// A repeated key fails the text read; the DOM parser keeps the last value and the value form
// reads it.
template <class T>
void expect_only_text_fails(const char* json) {
    SCOPED_TRACE(json);
    auto r = testing::read_both<T>(json, T::from_json);
    EXPECT_FALSE(r.text);
    EXPECT_TRUE(r.value) << r.value.error();
}

// Each input is otherwise complete, so the repeated key is the only reason for the text form to
// fail.
TEST(ValueTree, RepeatedKeysFailOnlyTheTextFormOfEveryRecord) {
    expect_only_text_fails<Marker>(
        R"({"coordinate":1,"orientation":"Vertical","dashed":false,"degrees":0,"label_offset":0,"highlighted":false,"dashed":true})");
    expect_only_text_fails<ReluctorWheelMarker>(R"({"x":1,"highlighted":true,"label_offset":0,"x":2})");
    expect_only_text_fails<EngineConfiguration>(R"({"cylinders":4,"firing_order":"1","cylinders":3})");
    expect_only_text_fails<PressureWaveformOverlays>(
        R"({"n_cylinders":1,"cylinders_sequence":[1],"pms":1,"x":0,"y":0,"w":1,"h":1,"color_power":null,"color_power":null})");
    expect_only_text_fails<Arrow>(R"({"x1":0,"y1":0,"x2":1,"y2":1,"size":3,"size":4})");
    expect_only_text_fails<Circle>(R"({"x":0,"y":0,"width":1,"height":1,"stroke_width":1,"stroke_width":2.5})");
    expect_only_text_fails<TextBox>(
        R"({"text":"a","x":0,"y":0,"font_size":1,"font_color":[0,0,0,0],"line_width":1,"highlighted":false,"text":"b"})");
    expect_only_text_fails<TextSpan>(R"({"end":1,"end":2})");
    // The repeat is one level down: the parsed tree keeps a single `Lato` key, which is a valid
    // family again.
    expect_only_text_fails<TextSpan>(R"({"end":1,"font_family":{"Lato":null,"Lato":null}})");
}

}  // namespace
}  // namespace elements
