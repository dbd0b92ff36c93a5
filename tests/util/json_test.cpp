/*
 * Tests strict JSON parsing, typed reads, record access, writing, and parsing guided by a shape.
 * Text goes through parse_strict into a tree of Values carrying a kind, a line and a column, and
 * the read functions turn such a Value into a result or an error. String and float writers are
 * checked against fixed text and by parsing their output back. The last tests hand the parser a
 * Shape, which drops undeclared members while their syntax and depth are still checked. Positions
 * count from 1, in characters and not bytes.
 */
#include "util/json.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

using util::json::Kind;
using util::json::Value;

// Where a case gives a column, it is that of the character or key that breaks the rule. In `{"x":
// {"k": 1, "k": 1}}` the second `"k"` opens at column 16, and in `[1,]` the bracket standing in
// place of a value is column 4. `01` reads as the complete value 0 with text left over at column
// 2. Of 129 opening brackets only the last is too deep, hence column 129.
TEST(JsonParse, RejectsWithPosition) {
    struct Case {
        const char* name;
        std::string text;
        // A fragment looked for in the message, not the whole message, so a case may give just the
        // sort of error or just the position.
        std::string error;
    };
    const Case cases[] = {
        {"duplicate key", "{\"a\": 1,\n  \"a\": 2}", "duplicate key \"a\" at line 2 column 3"},
        {"duplicate nested key", "{\"x\": {\"k\": 1, \"k\": 1}}", "duplicate key \"k\" at line 1 column 16"},
        {"bom", "\xEF\xBB\xBF{}", "byte order mark at line 1 column 1"},
        {"trailing text", "{} x", "unexpected text after the value at line 1 column 4"},
        {"second value", "1\n2", "unexpected text after the value at line 2 column 1"},
        {"trailing comma", "[1,]", "at line 1 column 4"},
        {"empty", "", "invalid JSON"},
        {"comment", "// x\n{}", "invalid JSON"},
        {"single quotes", "{'a': 1}", "invalid JSON"},
        {"bad literal", "[tru]", "invalid JSON"},
        {"leading zero", "01", "unexpected text after the value at line 1 column 2"},
        {"NaN", "NaN", "invalid JSON"},
        {"overflowing float", "1e400", "invalid JSON"},
        {"control char in string", "\"a\x01\"", "invalid JSON"},
        {"bad utf-8", "\"\xC3\x28\"", "invalid JSON"},
        {"lone surrogate", "\"\\ud800\"", "invalid JSON"},
        {"unterminated", "{\"a\": [1, 2", "invalid JSON"},
        {"depth", std::string(129, '[') + std::string(129, ']'), "nesting deeper than 128 levels at line 1 column 129"},
    };
    for (const auto& c : cases) {
        auto r = util::json::parse_strict(c.text);
        // The lines below read error(), which needs a failed result, so an accepted text must end
        // the test here.
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_NE(r.error().find(c.error), std::string::npos) << c.name << ": " << r.error();
        // Fragments such as `invalid JSON` name no place, so this makes sure those messages carry
        // a position too.
        EXPECT_NE(r.error().find("at line "), std::string::npos) << c.name << ": " << r.error();
    }
}

TEST(JsonParse, DepthLimitIsInclusive) {
    // The limit itself is allowed: 128 open brackets pass by default, and with a limit of 2 `[[]]`
    // passes while `[[[]]]` fails.
    EXPECT_TRUE(util::json::parse_strict(std::string(128, '[') + std::string(128, ']')).has_value());
    EXPECT_FALSE(util::json::parse_strict("[[[]]]", 2).has_value());
    EXPECT_TRUE(util::json::parse_strict("[[]]", 2).has_value());
}

// The kind depends on how the number is written, then on its size. Without fraction or exponent it
// is Int up to 9223372036854775807, UInt up to 18446744073709551615 and BigInt above; negatives go
// straight from Int to BigInt below -9223372036854775808. A fraction or exponent gives Float even
// for a whole value, so `400.0` and `4e2` are not Int. `-0` is Int 0 and loses its sign, while
// `-0.0` keeps it in the raw text.
TEST(JsonParse, NumberKinds) {
    struct Case {
        const char* text;
        Kind kind;
        int64_t i;
        uint64_t u;
        // Source text, compared only for Float and BigInt; the empty strings in the other rows are
        // filler.
        const char* raw;
    };
    const Case cases[] = {
        {"0", Kind::Int, 0, 0, ""},
        {"-0", Kind::Int, 0, 0, ""},
        {"400", Kind::Int, 400, 0, ""},
        {"-9223372036854775808", Kind::Int, std::numeric_limits<int64_t>::min(), 0, ""},
        {"9223372036854775807", Kind::Int, std::numeric_limits<int64_t>::max(), 0, ""},
        {"9223372036854775808", Kind::UInt, 0, 9223372036854775808ull, ""},
        {"18446744073709551615", Kind::UInt, 0, std::numeric_limits<uint64_t>::max(), ""},
        {"18446744073709551616", Kind::BigInt, 0, 0, "18446744073709551616"},
        {"-9223372036854775809", Kind::BigInt, 0, 0, "-9223372036854775809"},
        {"400.0", Kind::Float, 0, 0, "400.0"},
        {"4e2", Kind::Float, 0, 0, "4e2"},
        {"-0.0", Kind::Float, 0, 0, "-0.0"},
        {"0.1", Kind::Float, 0, 0, "0.1"},
        {"1E-7", Kind::Float, 0, 0, "1E-7"},
    };
    for (const auto& c : cases) {
        auto r = util::json::parse_strict(c.text);
        ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error();
        EXPECT_EQ(r->kind, c.kind) << c.text;
        // Only the field that belongs to the kind is compared, so the test makes no claim about
        // what the others hold.
        if (c.kind == Kind::Int) { EXPECT_EQ(r->i, c.i) << c.text; }
        if (c.kind == Kind::UInt) { EXPECT_EQ(r->u, c.u) << c.text; }
        if (c.kind == Kind::Float || c.kind == Kind::BigInt) { EXPECT_EQ(r->s, c.raw) << c.text; }
    }
}

TEST(JsonParse, TreeAndPositions) {
    // The two-byte character in the list sits before `null`, so counting bytes would give a wrong
    // column there. The blank, carriage return and newline at the end check that white space after
    // the value is accepted.
    const std::string text = "{\n  \"name\": \"Jos\xC3\xA9\",\n  \"list\": [1, \"\xC3\xA9\", null],\n  \"o\": {\"t\": true}\n} \r\n";
    auto r = util::json::parse_strict(text);
    ASSERT_TRUE(r.has_value()) << r.error();
    const Value& v = *r;
    ASSERT_EQ(v.kind, Kind::Object);
    EXPECT_EQ(v.line, 1u);
    EXPECT_EQ(v.column, 1u);
    ASSERT_EQ(v.members.size(), 3u);
    EXPECT_EQ(v.members[0].first, "name");
    EXPECT_EQ(v.members[2].first, "o");  // document order

    const Value* name = v.find("name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->s, "Jos\xC3\xA9");
    // A member's position is that of its value, not its key: the key opens at column 3, the value
    // at column 11.
    EXPECT_EQ(name->where(), "at line 2 column 11");

    const Value* list = v.find("list");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items.size(), 3u);
    EXPECT_EQ(list->where(), "at line 3 column 11");
    EXPECT_EQ(list->items[0].where(), "at line 3 column 12");
    EXPECT_EQ(list->items[1].where(), "at line 3 column 15");
    EXPECT_EQ(list->items[2].where(), "at line 3 column 20");  // "é" counts as one column
    EXPECT_TRUE(list->items[2].is_null());

    const Value* t = v.find("o")->find("t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->where(), "at line 4 column 14");
    EXPECT_EQ(v.find("missing"), nullptr);
    // Searching a value that is not an object, here a string, gives null just as a missing key
    // does.
    EXPECT_EQ(name->find("x"), nullptr);
}

TEST(JsonParse, EscapesDecode) {
    auto r = util::json::parse_strict(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->s, "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(JsonRead, TypedReads) {
    auto doc = util::json::parse_strict(
        R"({"i": 300, "neg": -1, "f": 400.0, "e": 4e2, "b": true, "s": "x", "big": 18446744073709551615,
            "huge": 99999999999999999999, "tiny": 1e-50, "max32": 3.4028235e38, "over32": 3.5e38})");
    ASSERT_TRUE(doc.has_value()) << doc.error();
    const Value& d = *doc;
    // Dereferences what find returns, so it may be called only with keys present in the document
    // above.
    auto get = [&](const char* k) -> const Value& { return *d.find(k); };

    // Both bounds are inclusive, so 300 is accepted when the upper bound is 300.
    EXPECT_EQ(util::json::as_int(get("i"), 0, 300).value(), 300);
    EXPECT_EQ(util::json::as_int(get("i"), 0, 255).error(), "integer 300 out of range [0, 255] at line 1 column 7");
    EXPECT_EQ(util::json::as_int(get("f"), 0, 1000).error(),
              "expected an integer, found a number with a fraction or exponent at line 1 column 28");
    // `4e2` equals 400, yet it is refused for its form, as `400.0` is.
    EXPECT_FALSE(util::json::as_int(get("e"), 0, 1000).has_value());
    // The bounds cover the whole int64_t range, so the refusal comes from the value itself:
    // 18446744073709551615 does not fit a signed 64-bit integer.
    EXPECT_FALSE(util::json::as_int(get("big"), std::numeric_limits<int64_t>::min(),
                                    std::numeric_limits<int64_t>::max())
                     .has_value());
    EXPECT_FALSE(util::json::as_int(get("s"), 0, 1).has_value());
    // as_uint takes only an upper bound. The lower one is zero by nature, so -1 fails although it
    // is below 10.
    EXPECT_EQ(util::json::as_uint(get("big"), std::numeric_limits<uint64_t>::max()).value(),
              std::numeric_limits<uint64_t>::max());
    EXPECT_FALSE(util::json::as_uint(get("neg"), 10).has_value());
    EXPECT_FALSE(util::json::as_uint(get("huge"), std::numeric_limits<uint64_t>::max()).has_value());

    EXPECT_EQ(util::json::as_bool(get("b")).value(), true);
    EXPECT_FALSE(util::json::as_bool(get("i")).has_value());
    EXPECT_EQ(util::json::as_string(get("s")).value(), "x");
    EXPECT_EQ(util::json::as_string(get("b")).error(), "expected a string, found a boolean at line 1 column 50");

    EXPECT_EQ(util::json::as_f64(get("i")).value(), 300.0);
    EXPECT_EQ(util::json::as_f64(get("e")).value(), 400.0);
    // A BigInt converts to the nearest double. Doubles near 1e20 lie 16384 apart, so
    // 99999999999999999999 becomes exactly 1e20.
    EXPECT_EQ(util::json::as_f64(get("huge")).value(), 1e20);
    EXPECT_FALSE(util::json::as_f64(get("s")).has_value());
    // 3.4028235e38 is slightly above the largest float but rounds to it, while 3.5e38 is too far
    // beyond and gives an error instead of infinity. Too small is no error: 1e-50 reads as 0.
    EXPECT_EQ(util::json::as_f32(get("max32")).value(), std::numeric_limits<float>::max());
    EXPECT_FALSE(util::json::as_f32(get("over32")).has_value());
    EXPECT_EQ(util::json::as_f32(get("tiny")).value(), 0.0f);
}

TEST(JsonRead, F32RoundsTextOnce) {
    // 1.00000005960464477539062500001 lies just above the midpoint between the floats 1 and
    // 1+2^-23; rounding through double lands exactly on the midpoint and then ties to 1.
    auto v = util::json::parse_strict("1.00000005960464477539062500001");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(util::json::as_f32(*v).value(), 1.0f + std::numeric_limits<float>::epsilon());
    // Shows the result of the two-step route for contrast. If both lines expected the same value,
    // this input could no longer tell one rounding from two.
    EXPECT_EQ(static_cast<float>(util::json::as_f64(*v).value()), 1.0f);
}

// A record may be an object, matched by name, or an array, matched by place in the field list. The
// index passed to field is a place in that list, not in the document: field(0) is `x` although `z`
// comes first in the text. An absent field gives null.
TEST(JsonRecord, ObjectAndPositionalForms) {
    static constexpr std::string_view kFields[] = {"x", "y", "z"};
    auto obj = util::json::parse_strict(R"({"z": 3, "x": 1, "extra": 9})").value();
    auto rec = util::json::RecordReader::open(obj, kFields);
    ASSERT_TRUE(rec.has_value());
    EXPECT_FALSE(rec->positional());
    EXPECT_EQ(rec->field(0)->i, 1);
    EXPECT_EQ(rec->field(size_t{1}), nullptr);
    EXPECT_EQ(rec->field("z")->i, 3);
    EXPECT_EQ(rec->field("extra"), nullptr);  // not a declared field

    auto arr = util::json::parse_strict("[1, 2]").value();
    rec = util::json::RecordReader::open(arr, kFields);
    ASSERT_TRUE(rec.has_value());
    EXPECT_TRUE(rec->positional());
    EXPECT_EQ(rec->field("y")->i, 2);
    EXPECT_EQ(rec->field(2), nullptr);  // the array ends before z

    auto long_arr = util::json::parse_strict("[1, 2, 3, 4]").value();
    // An array that is too short just leaves the last fields absent, but a fourth element has no
    // field to belong to, so opening the record fails.
    EXPECT_EQ(util::json::RecordReader::open(long_arr, kFields).error(),
              "array of 4 elements for a record of 3 fields at line 1 column 1");
    auto scalar = util::json::parse_strict("5").value();
    EXPECT_FALSE(util::json::RecordReader::open(scalar, kFields).has_value());
}

TEST(JsonWrite, StringEscapes) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"Jos\xC3\xA9 \xF0\x9F\x98\x80", "\"Jos\xC3\xA9 \xF0\x9F\x98\x80\""},
    };
    for (const auto& c : cases) {
        std::string out;
        util::json::write_string(out, c.in);
        EXPECT_EQ(out, c.out);
        // Reading the text back shows that the escapes still mean the original string, whatever
        // the table expects.
        auto back = util::json::parse_strict(out);
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(back->s, c.in);
    }
}

// Digits are the shortest that identify the value in its own type: 123456789012 needs all twelve
// as a double, but as a float `12345679` is enough and zeros fill the rest. Whole numbers in plain
// layout get `.0`, so they read back as Float and not Int. The widths change layout at different
// sizes: 1e13 and 1e15 stay plain as doubles but take an exponent as floats. NaN and infinity have
// no JSON form and become null.
TEST(JsonWrite, FloatLayout) {
    struct Case {
        double v;
        const char* f64;
        const char* f32;
    };
    const Case cases[] = {
        {1.0, "1.0", "1.0"},
        {0.5, "0.5", "0.5"},
        {0.0, "0.0", "0.0"},
        {-0.0, "-0.0", "-0.0"},
        {1234.5, "1234.5", "1234.5"},
        {102.3, "102.3", "102.3"},
        {101.0, "101.0", "101.0"},
        {-2.25, "-2.25", "-2.25"},
        {1e20, "1e+20", "1e+20"},
        {1.5e-7, "1.5e-7", "1.5e-7"},
        {1e-5, "0.00001", "0.00001"},
        {1e-6, "1e-6", "0.000001"},
        {1e-7, "1e-7", "1e-7"},
        {123456789012.0, "123456789012.0", "123456790000.0"},
        {1e13, "10000000000000.0", "1e+13"},
        {1e15, "1000000000000000.0", "1e+15"},
        {1e16, "1e+16", "1e+16"},
        {1.7976931348623157e308, "1.7976931348623157e+308", "null"},
        {5e-324, "5e-324", "0.0"},
        {std::nan(""), "null", "null"},
        {-std::numeric_limits<double>::infinity(), "null", "null"},
    };
    for (const auto& c : cases) {
        std::string a;
        util::json::write_f64(a, c.v);
        EXPECT_EQ(a, c.f64) << c.v;
        std::string b;
        // The value is narrowed before it is written, so 5e-324 arrives as zero and prints `0.0`.
        util::json::write_f32(b, static_cast<float>(c.v));
        EXPECT_EQ(b, c.f32) << c.v;
    }

    std::string s;
    util::json::write_f32(s, 0.1f);
    EXPECT_EQ(s, "0.1");
    // Emptied between calls, so each comparison sees the text of a single number.
    s.clear();
    util::json::write_f32(s, 3.4028235e38f);
    EXPECT_EQ(s, "3.4028235e+38");
    s.clear();
    // The float nearest to 0.1 is not the double nearest to 0.1, so once widened it takes
    // seventeen digits to identify.
    util::json::write_f64(s, static_cast<double>(0.1f));
    EXPECT_EQ(s, "0.10000000149011612");
    s.clear();
    // The last argument changes the layout: 123.0 gets an exponent under {0, 1}, while 101.0 in
    // the table stays plain by default.
    util::json::write_f64(s, 123.0, {0, 1});
    EXPECT_EQ(s, "1.23e+2");
}

TEST(JsonWrite, FloatsRoundTrip) {
    const double doubles[] = {0.1, 1.0 / 3.0, 2.5e-300, 6.02214076e23, 12345678.875, -7.0e-5};
    for (double d : doubles) {
        std::string out;
        util::json::write_f64(out, d);
        auto v = util::json::parse_strict(out);
        ASSERT_TRUE(v.has_value()) << out;
        // Exact equality is intended: the shortest digits must still lead back to the very same
        // number.
        EXPECT_EQ(util::json::as_f64(*v).value(), d) << out;
    }
    // Includes the subnormal 1e-40 and 16777217, which is already 16777216 as a float because 2^24
    // + 1 needs 25 significant bits.
    const float floats[] = {0.1f, 1.0f / 3.0f, 1e-40f, 16777217.0f, std::numeric_limits<float>::min()};
    for (float f : floats) {
        std::string out;
        util::json::write_f32(out, f);
        auto v = util::json::parse_strict(out);
        ASSERT_TRUE(v.has_value()) << out;
        EXPECT_EQ(util::json::as_f32(*v).value(), f) << out;
    }
}

}  // namespace

namespace shaped {

using util::json::Shape;
using util::json::ShapeField;

// Keeps whatever it finds, and a repeated key replaces the earlier value instead of failing. It
// must be declared before kOuterFields, which takes its address.
constexpr Shape kFree{Shape::Form::Any, nullptr, nullptr, 0, true};
constexpr ShapeField kInnerFields[] = {{"n", &util::json::kScalarShape}};
constexpr Shape kInner = util::json::record_shape(kInnerFields);
constexpr Shape kInnerList = util::json::list_shape(kInner);
// The order matters for records written as arrays: element 0 is `a`, 1 is `list`, 2 is `free` and
// 3 is `any`. The null shape of `any` gives the strict rules, under which a repeated key is an
// error.
constexpr ShapeField kOuterFields[] = {
    {"a", &util::json::kScalarShape}, {"list", &kInnerList}, {"free", &kFree}, {"any", nullptr}};
constexpr Shape kOuter = util::json::record_shape(kOuterFields);

// What the shape keeps, written back compactly.
std::string kept(const Value& v) {
    switch (v.kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return v.b ? "true" : "false";
        case Kind::Int: return std::to_string(v.i);
        case Kind::String: return '"' + v.s + '"';
        case Kind::Array: {
            std::string out = "[";
            // A size above 1 means something already follows the bracket, so the first item gets
            // no comma.
            for (const auto& item : v.items) out += (out.size() > 1 ? "," : "") + kept(item);
            return out + "]";
        }
        case Kind::Object: {
            std::string out = "{";
            for (const auto& [k, m] : v.members) out += (out.size() > 1 ? "," : "") + k + ":" + kept(m);
            return out + "}";
        }
        // Float and BigInt keep their source text in `s`, so it is returned as it was written.
        default: return v.s;
    }
}

// In the free object `{"b":1,"a":2,"b":{"c":3}}` the later `b` takes over the place of the first,
// giving `{b:{c:3},a:2}`. In the positional record `[7,8]` the 7 belongs to `n` and the surplus 8
// is kept. A surplus array is kept too, but emptied, so `[1,2]` as the fifth element of the outer
// record becomes `[]`. Unknown keys may repeat; declared ones may not.
TEST(JsonShape, KeepsWhatTheReaderKnows) {
    struct Case {
        const char* name;
        std::string text;
        std::string want;  // the kept tree, or the error fragment when `fails`
        bool fails = false;
    };
    const Case cases[] = {
        {"unknown members skipped whatever they hold", R"({"x":[1,[2,{"y":3}]],"a":1,"z":{"q":"r"}})", "{a:1}"},
        {"unknown key repeated is still skipped", R"({"x":1,"x":{"k":1,"k":2},"a":2})", "{a:2}"},
        {"known key twice fails", R"({"a":1,"x":0,"a":2})", "duplicate field `a` at line 1 column 14", true},
        {"container where a scalar belongs is kept empty", R"({"a":[1,2,[3]]})", "{a:[]}"},
        {"record inside a list skips its own unknown members", R"({"list":[{"n":1,"m":[9]},{"n":2}]})",
         "{list:[{n:1},{n:2}]}"},
        {"positional record: element i follows field i", R"([5,[[7,8]],{"k":1}])", "[5,[[7,8]],{k:1}]"},
        {"surplus positional elements kept without content", R"([1,[],{},null,[1,2]])", "[1,[],{},null,[]]"},
        {"free object: later value wins", R"({"free":{"b":1,"a":2,"b":{"c":3}}})", "{free:{b:{c:3},a:2}}"},
        {"free object nested: later value wins too", R"({"free":[{"k":1,"k":2}]})", "{free:[{k:2}]}"},
        {"strict object refuses a repeated key", R"({"any":{"k":1,"k":2}})", "duplicate key \"k\"", true},
        {"syntax inside skipped values is still checked", R"({"x":[1,}],"a":1})", "invalid JSON", true},
        {"depth inside skipped values is still bounded", "{\"x\":" + std::string(200, '[') + std::string(200, ']') + "}",
         "nesting deeper than 128 levels", true},
    };
    for (const auto& c : cases) {
        auto r = util::json::parse_strict(c.text, kOuter);
        if (c.fails) {
            ASSERT_FALSE(r.has_value()) << c.name;
            EXPECT_NE(r.error().find(c.want), std::string::npos) << c.name << ": " << r.error();
        } else {
            ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
            EXPECT_EQ(kept(*r), c.want) << c.name;
        }
    }
}

TEST(JsonShape, PositionsStayRightAfterSkippedValues) {
    // `x` is not a declared field, so its nested value is skipped. The position of `a` is right
    // only if the parser keeps track of lines and columns while it skips.
    auto r = util::json::parse_strict("{\"x\": [1, {\"y\": \"z\"}],\n \"a\": true}", kOuter);
    ASSERT_TRUE(r.has_value()) << r.error();
    const Value* a = r->find("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->where(), "at line 2 column 7");
}

}  // namespace shaped
