/*
 * Pins down how a PersistedState is written and read back: required fields, key order, the object
 * and array forms, and the inputs that are refused. Many texts are built by cutting and joining
 * the shared minimal object and recording parameters, while the round trips use one state with all
 * compared fields filled. The later tests cover the file on disk, the check that recording paths
 * stay in their folder, and the creation of temporary files.
 */
#include "app/recording/persisted_state.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;

// Taken from the serializer, so these tests need no change when the drawing gains fields.
std::string empty_drawing() {
    std::string out;
    elements::DrawingState::empty().to_json(out);
    return out;
}

// Some tests put extra keys in front by dropping the first character, so the text has to begin
// with a brace directly followed by a member.
const std::string kRecording =
    R"({"abs_x":100,"abs_y":200,"width":640,"height":480,"fps":30,"max_seconds":60,"bitrate":1500000,)"
    R"("hardware":false,"output_path":"/run/q/quorvalen-recording-1.mp4","requested_at_unix_ms":null})";

// The four required fields and nothing else.
std::string minimal() {
    // The order and the commas without blanks matter: the rejection table finds its cuts by
    // searching for a comma followed by parent_pid, recording_params or frames_written, and takes
    // the last of these to run to the end.
    return R"({"drawing_state":)" + empty_drawing() + R"(,"parent_pid":4321,"recording_params":)" + kRecording +
           R"(,"frames_written":0})";
}

// Sets each field that expect_same compares, several at the edge of their range, so a value lost
// or rounded on the way shows up.
PersistedState full_state() {
    PersistedState s;
    s.drawing_state = elements::DrawingState::empty();
    s.drawing_state.degree_offset_360 = -12;
    s.current_engine_config = elements::EngineConfiguration{4, "1, 3, 4, 2"};
    // 0.1 has no exact float form. It must still be written as 0.1, not as the longer decimal of
    // its nearest float, and read back to the same float.
    s.window_pos = std::array<float, 2>{-8.5f, 0.1f};
    s.window_size = std::array<float, 2>{1366.0f, 705.25f};
    s.window_maximized = true;
    s.window_placement = WindowPlacementSnapshot{-7, 3, 1920, 1040, 3};
    s.min_window_width = 1024.5f;
    // The largest 32-bit value. One more, 4294967296, is refused in the rejection table.
    s.parent_pid = 4294967295u;
    s.recording_params.abs_x = -1920;
    s.recording_params.width = 1280;
    s.recording_params.height = 720;
    s.recording_params.fps = 30;
    // 18446744073709551615 has no exact double, so reading or writing it by way of floating point
    // would change it.
    s.recording_params.max_seconds = std::numeric_limits<uint64_t>::max();
    s.recording_params.output_path = "/run/q/quorvalen-recording-9.mp4";
    s.recording_params.requested_at_unix_ms = 1700000000123u;
    s.mp4_to_open = fs::path("/run/q/quorvalen-recording-9.mp4");
    s.frames_written = std::numeric_limits<uint64_t>::max();
    // Built by the case's own reader from a few keys, one of them an explicit null; the fields not
    // given take whatever that reader assigns.
    auto c = app::CurrentCase::from_json_text(R"({"case_uuid":"c-1","km":-15,"plate":"ABC1D23","problem_uuid":null})");
    s.current_case = std::move(*c);
    s.drawing_saved = true;
    return s;
}

// Drawings are compared by their JSON text, the rest field by field. A field added to
// PersistedState has to be added here too, or the round trip can lose it unnoticed.
void expect_same(const PersistedState& a, const PersistedState& b) {
    std::string da, db;
    a.drawing_state.to_json(da);
    b.drawing_state.to_json(db);
    EXPECT_EQ(da, db);
    EXPECT_EQ(a.current_engine_config, b.current_engine_config);
    EXPECT_EQ(a.window_pos, b.window_pos);
    EXPECT_EQ(a.window_size, b.window_size);
    EXPECT_EQ(a.window_maximized, b.window_maximized);
    EXPECT_EQ(a.window_placement, b.window_placement);
    EXPECT_EQ(a.min_window_width, b.min_window_width);
    EXPECT_EQ(a.parent_pid, b.parent_pid);
    EXPECT_EQ(a.recording_params, b.recording_params);
    EXPECT_EQ(a.mp4_to_open, b.mp4_to_open);
    EXPECT_EQ(a.frames_written, b.frames_written);
    EXPECT_EQ(a.current_case, b.current_case);
    EXPECT_EQ(a.drawing_saved, b.drawing_saved);
}

TEST(PersistedState, MinimalFileLoadsWithEverythingElseAbsent) {
    auto s = PersistedState::from_json_text(minimal());
    // An assertion, not an expectation: it ends the test on failure, before the lines below read a
    // value that is not there.
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_FALSE(s->current_engine_config);
    EXPECT_FALSE(s->window_pos);
    EXPECT_FALSE(s->window_size);
    EXPECT_FALSE(s->window_maximized);
    EXPECT_FALSE(s->window_placement);
    EXPECT_FALSE(s->min_window_width);
    EXPECT_EQ(s->parent_pid, 4321u);
    EXPECT_EQ(s->recording_params.width, 640u);
    EXPECT_FALSE(s->mp4_to_open);
    EXPECT_EQ(s->frames_written, 0u);
    EXPECT_FALSE(s->current_case);
    EXPECT_FALSE(s->drawing_saved);
}

TEST(PersistedState, RoundTripKeepsValuesAndWritesKeysInFieldOrder) {
    const PersistedState s = full_state();
    auto text = s.to_json_text();
    ASSERT_TRUE(text.has_value()) << text.error();
    // Compact: no blank after a key or between members (the firing order text has its own).
    EXPECT_EQ(text->find("\": "), std::string::npos);
    EXPECT_EQ(text->find(", \""), std::string::npos);
    EXPECT_EQ(text->find('\n'), std::string::npos);

    // Parsed again with the general JSON reader, whose member list keeps the order of the text, so
    // the key order can be compared directly.
    auto root = util::json::parse_strict(*text);
    ASSERT_TRUE(root.has_value());
    std::vector<std::string> keys;
    for (const auto& [k, v] : root->members) keys.push_back(k);
    const std::vector<std::string> expected = {"drawing_state", "current_engine_config", "window_pos", "window_size",
                                               "window_maximized", "window_placement", "min_window_width",
                                               "parent_pid", "recording_params", "mp4_to_open", "frames_written",
                                               "current_case", "drawing_saved"};
    EXPECT_EQ(keys, expected);
    EXPECT_NE(text->find(R"("window_pos":[-8.5,0.1])"), std::string::npos) << *text;
    // Fields without a value are written as null or an empty list, not left out, although the case
    // was made from four keys.
    EXPECT_NE(text->find(R"("current_case":{"case_uuid":"c-1","captures":[],"clips":[],"video_capture_uuid":null,)"
                         R"("problem_uuid":null,"problem_label":null,"plate":"ABC1D23","make":null,"model":null,)"
                         R"("owner":null,"km":-15,"distance_unit":"KM",)"),
              std::string::npos) << *text;

    auto back = PersistedState::from_json_text(*text);
    ASSERT_TRUE(back.has_value()) << back.error();
    expect_same(s, *back);
    auto again = back->to_json_text();
    ASSERT_TRUE(again.has_value());
    // Comparing the second text with the first also catches differences that expect_same has no
    // line for.
    EXPECT_EQ(*again, *text);
}

// JSON has no notation for infinity or NaN. The writer puts null instead of failing, and null
// reads back as an absent value.
TEST(PersistedState, NonFiniteFloatsComeBackAsNone) {
    PersistedState s = full_state();
    s.min_window_width = std::numeric_limits<float>::infinity();
    s.window_pos = std::array<float, 2>{std::nanf(""), 10.0f};  // half a position is none
    // One infinite side is enough to drop the whole size; the valid 800 is not kept alone.
    s.window_size = std::array<float, 2>{800.0f, -std::numeric_limits<float>::infinity()};
    auto text = s.to_json_text();
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find(R"("window_pos":null,"window_size":null)"), std::string::npos) << *text;
    EXPECT_NE(text->find(R"("min_window_width":null)"), std::string::npos);
    auto back = PersistedState::from_json_text(*text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_FALSE(back->min_window_width);
    EXPECT_FALSE(back->window_pos);
    EXPECT_FALSE(back->window_size);
}

TEST(PersistedState, ArrayFormOfTwelveValues) {
    // Values stand in field order without names: drawing, engine, position, size, maximized,
    // placement, minimum width, then 7 as the parent pid, the recording parameters, the video
    // path, 25 frames and a null case.
    const std::string twelve = "[" + empty_drawing() + R"(,null,[1.0,2.0],null,true,null,null,7,)" + kRecording +
                               R"(,"/run/q/quorvalen-recording-1.mp4",25,null])";
    auto s = PersistedState::from_json_text(twelve);
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_EQ(s->window_pos, (std::array<float, 2>{1.0f, 2.0f}));
    EXPECT_TRUE(s->window_maximized);
    EXPECT_EQ(s->parent_pid, 7u);
    EXPECT_EQ(s->frames_written, 25u);
    EXPECT_EQ(s->mp4_to_open, fs::path("/run/q/quorvalen-recording-1.mp4"));
    EXPECT_FALSE(s->drawing_saved);
    // The saved flag comes in the object form only.
    auto thirteen = PersistedState::from_json_text(twelve.substr(0, twelve.size() - 1) + ",true]");
    ASSERT_FALSE(thirteen.has_value());
    EXPECT_NE(thirteen.error().find("struct PersistedState with 12 elements"), std::string::npos) << thirteen.error();

    // Only the final null is missing. The object form may leave the case out, but the array form
    // needs its exact count.
    const std::string eleven = "[" + empty_drawing() + R"(,null,[1.0,2.0],null,true,null,null,7,)" + kRecording +
                               R"(,"/run/q/quorvalen-recording-1.mp4",25])";
    auto short_one = PersistedState::from_json_text(eleven);
    ASSERT_FALSE(short_one.has_value());
    EXPECT_NE(short_one.error().find("struct PersistedState with 12 elements"), std::string::npos)
        << short_one.error();
}

TEST(PersistedState, StrictReaderRejects) {
    const std::string m = minimal();
    // Lets a row add a member by writing a brace, this body, the extra text and a closing brace.
    const std::string body = m.substr(1, m.size() - 2);  // the members without the braces
    struct Case {
        const char* name;
        std::string text;
        // An empty string is found in any message, so rows that leave this empty check the refusal
        // alone and not its wording.
        const char* error_part;
    };
    // Each row spoils a text in one place, by leaving a member out, swapping its value or adding
    // one. In the row with a recording parameter given twice, fps 1 is placed ahead of the shared
    // parameters, whose own fps 30 then becomes the duplicate.
    const std::vector<Case> cases = {
        {"missing frames_written", "{" + body.substr(0, body.rfind(",\"frames_written\"")) + "}",
         "missing field `frames_written`"},
        {"missing drawing_state", R"({"parent_pid":1,"recording_params":)" + kRecording + R"(,"frames_written":0})",
         "missing field `drawing_state`"},
        {"duplicate field", "{" + body + R"(,"parent_pid":5})", "duplicate field `parent_pid`"},
        {"recording parameter given twice",
         "{" + body.substr(0, body.find(",\"recording_params\"")) + R"(,"recording_params":{"fps":1,)" +
             kRecording.substr(1) + body.substr(body.find(",\"frames_written\"")) + "}",
         "duplicate field `fps`"},
        {"placement without show_cmd",
         "{" + body + R"(,"window_placement":{"normal_left":0,"normal_top":0,"normal_right":1,"normal_bottom":1}})",
         "missing field `show_cmd`"},
        {"byte order mark", "\xEF\xBB\xBF" + m, "byte order mark"},
        {"trailing value", m + " {}", ""},
        {"negative pid", "{" + body + R"(,"parent_pid":-1})", ""},
        {"fractional frame count", "{" + body.substr(0, body.rfind(",\"frames_written\"")) + R"(,"frames_written":1.5})",
         ""},
        {"null drawing", R"({"drawing_state":null,"parent_pid":1,"recording_params":)" + kRecording +
                             R"(,"frames_written":0})",
         ""},
        {"null recording", "{" + body.substr(0, body.find(",\"recording_params\"")) + R"(,"recording_params":null,"frames_written":0})",
         ""},
        {"pid too large", "{" + body.substr(0, body.find(",\"parent_pid\"")) + R"(,"parent_pid":4294967296)" +
                              body.substr(body.find(",\"recording_params\"")) + "}",
         ""},
        {"not UTF-8", "{" + body + ",\"x\":\"\xff\"}", "UTF-8"},
        {"case without plate", "{" + body + R"(,"current_case":{"case_uuid":"c"}})", "missing field `plate`"},
        {"case in miles by another name", "{" + body + R"(,"current_case":{"case_uuid":"c","plate":"P","distance_unit":"mi"}})",
         "distance_unit"},
        {"neither object nor array", "42", ""},
        {"saved flag that is no bool", "{" + body + R"(,"drawing_saved":1})", "drawing_saved"},
        {"saved flag given twice", "{" + body + R"(,"drawing_saved":true,"drawing_saved":false})",
         "duplicate field `drawing_saved`"},
    };
    for (const auto& c : cases) {
        // Adds the row's name to failure messages, which would otherwise point at the same lines
        // for each row.
        SCOPED_TRACE(c.name);
        auto s = PersistedState::from_json_text(c.text);
        // Stops the whole test at the first text that is wrongly accepted, because a result
        // holding a value has no error to read.
        ASSERT_FALSE(s.has_value());
        EXPECT_NE(s.error().find(c.error_part), std::string::npos) << s.error();
    }
}

TEST(PersistedState, KeysInAnyOrderAndUnknownKeysLoad) {
    // The unknown key comes first and holds nested values, so the reader has to skip a whole
    // subtree before it reaches a field it knows. The drawing, first in written files, comes last
    // here.
    const std::string text = R"({"future_field":[1,{"a":null}],"frames_written":3,"recording_params":)" + kRecording +
                             R"(,"window_maximized":false,"parent_pid":9,"drawing_state":)" + empty_drawing() + "}";
    auto s = PersistedState::from_json_text(text);
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_EQ(s->frames_written, 3u);
    EXPECT_EQ(s->parent_pid, 9u);
}

// Unknown keys are skipped whatever they hold and however often they repeat, at the top and
// inside the recording parameters alike.
TEST(PersistedState, RepeatedUnknownKeysLoad) {
    // The repeated key has a string first and then an array whose object repeats a key itself. The
    // same repetition of a known field, such as fps, is an error.
    const std::string rec = R"({"quality":"high","quality":[1,{"x":1,"x":2}],)" + kRecording.substr(1);
    const std::string text = R"({"future":1,"future":{"a":[],"a":null},"frames_written":3,"recording_params":)" + rec +
                             R"(,"parent_pid":9,"drawing_state":)" + empty_drawing() + "}";
    auto s = PersistedState::from_json_text(text);
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_EQ(s->frames_written, 3u);
}

TEST(PersistedState, FileIsWrittenPrivatelyAndAtomically) {
    test_support::TempDir dir;
    const fs::path path = dir / "quorvalen-state-1.json";
    const PersistedState s = full_state();
    ASSERT_TRUE(s.to_json(path).has_value());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions: read and write for the
    // owner, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary neighbour may remain once the write has succeeded.
    EXPECT_FALSE(fs::exists(dir / "quorvalen-state-1.json.tmp"));

    auto back = PersistedState::load(path);
    ASSERT_TRUE(back.has_value()) << back.error();
    expect_same(s, *back);

    // The drawing's braces are closed but the outer one is not, as in a file cut short. The stream
    // is a temporary, so it is flushed and closed at the end of this statement, before load opens
    // the file.
    std::ofstream(path, std::ios::trunc) << "{\"drawing_state\":{}";
    auto broken = PersistedState::load(path);
    ASSERT_FALSE(broken.has_value());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(broken.error().rfind("deserialize: ", 0), 0u) << broken.error();

    auto missing = PersistedState::load(dir / "nope.json");
    EXPECT_FALSE(missing.has_value());

    PersistedState bad_path = full_state();
    // Linux allows the byte 0xff in a file name, but it never occurs in UTF-8, so the path cannot
    // be written as JSON text.
    bad_path.mp4_to_open = fs::path("/run/q/\xff.mp4");
    auto refused = bad_path.to_json(dir / "other.json");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().rfind("serialize: ", 0), 0u) << refused.error();
    // The refusal must come before the target is created; a failed save leaves no empty or partial
    // file.
    EXPECT_FALSE(fs::exists(dir / "other.json"));
}

TEST(PersistedState, RecordingPathsMustStayInTheRecordingFolder) {
    const fs::path dir = "/run/user/1000/quorvalen";
    struct Case {
        const char* output;
        // Left empty, the state has no video to open, which is acceptable as long as the output
        // path is good.
        std::optional<const char*> mp4;
        bool ok;
    };
    // Only an absolute path to a file directly in the folder passes. Dot parts are refused even
    // where they would lead back inside, as in ./x.mp4, and so are subfolders and the folder
    // itself, with or without a trailing slash. The last row shows that a good output path does
    // not make up for a video path elsewhere.
    const std::vector<Case> cases = {
        {"/run/user/1000/quorvalen/quorvalen-recording-1.mp4", std::nullopt, true},
        {"/run/user/1000/quorvalen/quorvalen-recording-1.mp4", "/run/user/1000/quorvalen/quorvalen-recording-1.mp4",
         true},
        {"/home/u/.bashrc", std::nullopt, false},
        {"/run/user/1000/quorvalen/../../../../home/u/.bashrc", std::nullopt, false},
        {"/run/user/1000/quorvalen/./x.mp4", std::nullopt, false},
        {"/run/user/1000/quorvalen/sub/x.mp4", std::nullopt, false},
        {"quorvalen-recording-1.mp4", std::nullopt, false},
        {"/run/user/1000/quorvalen/", std::nullopt, false},
        {"/run/user/1000/quorvalen", std::nullopt, false},
        {"/run/user/1000/quorvalen/quorvalen-recording-1.mp4", "/etc/passwd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        PersistedState s;
        s.recording_params.output_path = c.output;
        if (c.mp4) s.mp4_to_open = fs::path(*c.mp4);
        EXPECT_EQ(check_recording_paths(s, dir).has_value(), c.ok);
    }
}

TEST(PersistedState, TemporaryNamesAreNewPrivateFilesOfTheirOwn) {
    test_support::TempDir dir;
    auto state = temp_state_path(dir.path());
    auto recording = temp_recording_path(dir.path());
    // A second state file from the same folder, to show that repeated calls do not return the same
    // name.
    auto second = temp_state_path(dir.path());
    ASSERT_TRUE(state && recording && second);
    for (const fs::path& p : {*state, *recording, *second}) {
        SCOPED_TRACE(p.string());
        EXPECT_EQ(p.parent_path(), dir.path());
        struct stat st {};
        // lstat does not follow links, so a symbolic link under this name would fail the
        // regular-file check below.
        ASSERT_EQ(::lstat(p.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The file already exists, empty, when the call returns: the name is taken on disk and not
        // merely proposed.
        EXPECT_EQ(st.st_size, 0);
    }
    // Only the prefix and the extension are fixed; the part between them varies from call to call.
    EXPECT_EQ(state->filename().string().rfind("quorvalen-state-", 0), 0u);
    EXPECT_EQ(state->extension(), ".json");
    EXPECT_EQ(recording->filename().string().rfind("quorvalen-recording-", 0), 0u);
    EXPECT_EQ(recording->extension(), ".mp4");
    EXPECT_NE(*state, *second);

    // A folder that does not exist gives an error and is not created on the way.
    EXPECT_FALSE(temp_state_path(dir / "missing").has_value());
}

}  // namespace
}  // namespace app
