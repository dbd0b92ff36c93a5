/*
 * Checks how RecordingParams is read from a JSON value tree, written back as text and turned into
 * recorder settings. Input text passes through parse, which runs nlohmann's parser and hands the
 * result to tree; the Value that comes out goes to RecordingParams::deserialize. Reading failures
 * are compared by the start of the message, so what follows that start is free to change. The
 * writing test feeds to_json's output back through the same path and compares whole records. The
 * last test needs no JSON and fills the fields directly.
 */
#include "screen-recorder/src/recording_params.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace screen_recorder {
namespace {

using util::json::Kind;
using util::json::Value;

// The strict layer's value tree for a JSON text (numbers kept as Int, UInt or Float).
Value tree(const nlohmann::json& j) {
    // Array elements and object members are converted by recursion, so any nesting in the text is
    // carried over. The position is a fixed 1:1 because the nlohmann value is not asked for one.
    Value v;
    v.line = 1, v.column = 1;
    switch (j.type()) {
        case nlohmann::json::value_t::null: v.kind = Kind::Null; break;
        case nlohmann::json::value_t::boolean: v.kind = Kind::Bool, v.b = j.get<bool>(); break;
        case nlohmann::json::value_t::number_integer: v.kind = Kind::Int, v.i = j.get<int64_t>(); break;
        // nlohmann stores a literal without a minus sign as unsigned, so 640 arrives here and -10
        // in the case above. Values up to INT64_MAX are folded into Int, and only larger ones,
        // such as 9223372036854775808, become UInt.
        case nlohmann::json::value_t::number_unsigned:
            if (j.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX)) {
                v.kind = Kind::Int, v.i = static_cast<int64_t>(j.get<uint64_t>());
            } else {
                v.kind = Kind::UInt, v.u = j.get<uint64_t>();
            }
            break;
        // An integer literal too large for 64 bits also lands here, since nlohmann falls back to
        // double: 18446744073709551616 becomes a Float, which is how the "max_seconds above u64"
        // case reaches the reader.
        case nlohmann::json::value_t::number_float: v.kind = Kind::Float, v.f = j.get<double>(); break;
        case nlohmann::json::value_t::string: v.kind = Kind::String, v.s = j.get<std::string>(); break;
        case nlohmann::json::value_t::array:
            v.kind = Kind::Array;
            for (const auto& e : j) v.items.push_back(tree(e));
            break;
        case nlohmann::json::value_t::object:
            v.kind = Kind::Object;
            for (const auto& [k, e] : j.items()) v.members.emplace_back(k, tree(e));
            break;
        default: break;
    }
    return v;
}

// Malformed text throws in nlohmann's parser before deserialize is reached, so these tests cover
// only well-formed JSON.
Value parse(const std::string& text) { return tree(nlohmann::ordered_json::parse(text)); }

// max_seconds exceeds 4294967295, so a reader that narrowed it to 32 bits would fail the
// comparison below.
const char* kFull =
    R"({"abs_x":-10,"abs_y":20,"width":640,"height":480,"fps":30,"max_seconds":5000000000,"bitrate":1500000,)"
    R"("hardware":true,"output_path":"/tmp/quorvalen-recording-1.mp4","requested_at_unix_ms":1700000000000})";

TEST(RecordingParams, ReadsObjectsAndArrays) {
    auto p = RecordingParams::deserialize(parse(kFull));
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->abs_x, -10);
    EXPECT_EQ(p->abs_y, 20);
    EXPECT_EQ(p->width, 640u);
    EXPECT_EQ(p->height, 480u);
    EXPECT_EQ(p->fps, 30u);
    EXPECT_EQ(p->max_seconds, 5'000'000'000u);
    EXPECT_EQ(p->bitrate, 1'500'000u);
    EXPECT_TRUE(p->hardware);
    EXPECT_EQ(p->output_path, "/tmp/quorvalen-recording-1.mp4");
    EXPECT_EQ(p->requested_at_unix_ms, 1'700'000'000'000u);

    // The array form has no keys: each value is matched by its position, in the order of the keys
    // in kFull.
    auto a = RecordingParams::deserialize(parse(R"([-10,20,640,480,30,5000000000,1500000,true,"/tmp/quorvalen-recording-1.mp4",1700000000000])"));
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(*a, *p);
}

TEST(RecordingParams, ReadingRules) {
    struct Case {
        const char* name;
        std::string json;
        const char* error_start;  // nullptr: reads
    };
    // Starts from the full valid record and changes one key, so a failure can be put down to that
    // key. A key that kFull lacks, such as quality, is added.
    auto with = [](const std::string& key, const std::string& value) {
        auto j = nlohmann::ordered_json::parse(kFull);
        if (value.empty()) j.erase(key);
        else j[key] = nlohmann::ordered_json::parse(value);
        return j.dump();
    };
    auto without = [&](std::initializer_list<const char*> keys) {
        auto j = nlohmann::ordered_json::parse(kFull);
        for (const char* k : keys) j.erase(k);
        return j.dump();
    };
    // The range rows sit just outside or well past the type: 2147483648 is one above the i32
    // maximum. 480.0 is refused although it is whole, because it arrives as a Float. With two
    // fields missing, the one named is the first in field order, not the first erased. In array
    // form only the tenth value may be left out: nine values read, eight lack output_path, and
    // eleven fail on the length.
    const Case cases[] = {
        {"requested_at absent", without({"requested_at_unix_ms"}), nullptr},
        {"requested_at null", with("requested_at_unix_ms", "null"), nullptr},
        {"unknown key ignored", with("quality", R"("high")"), nullptr},
        {"unknown key with a nested value", with("extra", R"({"a":[1,{"b":null}]})"), nullptr},
        {"bitrate missing", without({"bitrate"}), "missing field `bitrate`"},
        {"first missing field is named", without({"fps", "abs_x"}), "missing field `abs_x`"},
        {"negative width", with("width", "-10"), "invalid value for `width`: expected u32"},
        {"fps above 32 bits", with("fps", "5000000000"), "invalid value for `fps`: expected u32"},
        {"abs_y above i32", with("abs_y", "2147483648"), "invalid value for `abs_y`: expected i32"},
        {"max_seconds above u64", with("max_seconds", "18446744073709551616"), "invalid value for `max_seconds`: expected u64"},
        {"float for an integer", with("height", "480.0"), "invalid value for `height`: expected u32"},
        {"hardware as a number", with("hardware", "1"), "invalid value for `hardware`: expected a boolean"},
        {"path as a number", with("output_path", "7"), "invalid value for `output_path`: expected path string"},
        {"requested_at negative", with("requested_at_unix_ms", "-1"), "invalid value for `requested_at_unix_ms`: expected u64"},
        {"array of nine values", R"([1,2,64,64,30,60,800000,false,"/tmp/x.mp4"])", nullptr},
        {"array too short", R"([1,2,64,64,30,60,800000,false])", "missing field `output_path`"},
        {"array too long", R"([1,2,64,64,30,60,800000,false,"/tmp/x.mp4",null,7])", "invalid length 11"},
        {"not a record", R"("params")", "invalid type"},
    };
    for (const auto& c : cases) {
        auto p = RecordingParams::deserialize(parse(c.json));
        if (!c.error_start) {
            EXPECT_TRUE(p) << c.name << ": " << (p ? "" : p.error());
            // Absent and null must both leave the optional empty, which a stored 0 would not.
            if (p && std::string(c.name).starts_with("requested_at")) {
                EXPECT_FALSE(p->requested_at_unix_ms) << c.name;
            }
        } else {
            // ASSERT leaves the test on failure, so error() below is not called on a result that
            // holds a value.
            ASSERT_FALSE(p) << c.name;
            // rfind from position 0 can match only at the very start, so this is a prefix test: 0
            // on a match, npos otherwise.
            EXPECT_EQ(p.error().rfind(c.error_start, 0), 0u) << c.name << ": " << p.error();
        }
    }
}

TEST(RecordingParams, KeyGivenTwiceFails) {
    Value v = parse(kFull);
    // The second fps is appended to the tree by hand: a nlohmann object keeps one value per key,
    // so a duplicate written in the text would be gone before deserialize saw it.
    v.members.emplace_back("fps", v.members[4].second);
    auto p = RecordingParams::deserialize(v);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().rfind("duplicate field `fps`", 0), 0u) << p.error();
}

TEST(RecordingParams, WritesCompactJsonInFieldOrderAndReadsItBack) {
    RecordingParams p;
    p.abs_x = -4, p.abs_y = 0, p.width = 1280, p.height = 720, p.fps = 30, p.max_seconds = 600;
    // The quote and the line break must be written escaped, or the text would not be valid JSON
    // and could not be read back.
    p.bitrate = 4'000'000, p.hardware = false, p.output_path = "/tmp/qv \"rec\"\n.mp4";
    auto text = p.to_json();
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, R"({"abs_x":-4,"abs_y":0,"width":1280,"height":720,"fps":30,"max_seconds":600,)"
                     R"("bitrate":4000000,"hardware":false,"output_path":"/tmp/qv \"rec\"\n.mp4","requested_at_unix_ms":null})");
    auto back = RecordingParams::deserialize(parse(*text));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, p);

    // The first round trip had this optional unset and written as null; this one covers it with a
    // value.
    p.requested_at_unix_ms = 1'700'000'000'123u;
    auto again = RecordingParams::deserialize(parse(*p.to_json()));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, p);

    // The byte 0xFF cannot occur in UTF-8, so this path has no faithful form as JSON text and
    // to_json must fail.
    p.output_path = std::string("/tmp/bad\xff.mp4");
    auto bad = p.to_json();
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "path contains invalid UTF-8 characters");
}

TEST(RecordingParams, RecorderConfigEvensSizesAndLimitsFrames) {
    struct Case {
        uint32_t w, h, fps;
        uint64_t max_seconds;
        uint32_t want_w, want_h;
        uint64_t want_frames;
    };
    // Odd sizes drop to the even number below, 641 to 640, and anything under 64 ends at 64. The
    // frame limit is fps times max_seconds: 30 × 600 = 18000. A product of 0 becomes 1, and 255 ×
    // UINT64_MAX is held at UINT64_MAX.
    const Case cases[] = {
        {641, 480, 30, 600, 640, 480, 18'000},
        {65, 64, 30, 1, 64, 64, 30},
        {63, 2, 30, 1, 64, 64, 30},       // raised to the minimum
        {0, 0, 0, 60, 64, 64, 1},         // no frames asked: at least 1
        {1920, 1080, 255, UINT64_MAX, 1920, 1080, UINT64_MAX},  // saturates
    };
    for (const auto& c : cases) {
        RecordingParams p;
        p.abs_x = 7, p.abs_y = 9, p.width = c.w, p.height = c.h, p.fps = c.fps, p.max_seconds = c.max_seconds;
        p.bitrate = 800'000, p.hardware = true, p.output_path = "/tmp/r.mp4";
        const RecorderConfig cfg = p.recorder_config();
        const CaptureRegion region = p.recorded_region();
        EXPECT_EQ(region.width, c.want_w) << "the border uses the recorded size";
        EXPECT_EQ(region.height, c.want_h);
        EXPECT_EQ(cfg.width, c.want_w);
        EXPECT_EQ(cfg.height, c.want_h);
        EXPECT_EQ(cfg.max_frames, c.want_frames);
        EXPECT_EQ(cfg.x, 7);
        EXPECT_EQ(cfg.y, 9);
        // The rate is passed on as given: the row with 0 fps expects 0 here, although its frame
        // limit was raised to 1.
        EXPECT_EQ(cfg.fps, c.fps);
        EXPECT_EQ(cfg.bitrate, 800'000u);
        EXPECT_TRUE(cfg.hardware);
        EXPECT_EQ(cfg.output_path, "/tmp/r.mp4");
    }
}

}  // namespace
}  // namespace screen_recorder
