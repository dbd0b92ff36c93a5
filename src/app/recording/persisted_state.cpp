/*
 * Turns a PersistedState into JSON text and back, and creates and checks the files that carry it.
 * Writing appends one field after another to a single string and stops at the first that fails;
 * the finished text then goes to disk in one atomic write. Loading reads a file of limited size,
 * checks its UTF-8, parses it against a shape that drops unknown members, and converts the fields
 * by index. Names, indexes, parse shape, writer and reader each describe the same record by hand,
 * so a changed field has to be followed through them all.
 */
#include "app/recording/persisted_state.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <string_view>

#include "elements/json_rules.hpp"
#include "platform/folders.hpp"
#include "recording/recording_leftovers.hpp"
#include "util/atomic_file.hpp"
#include "util/utf8.hpp"

namespace app {

namespace {

namespace fs = std::filesystem;
namespace jr = elements::json_rules;
using util::Result;
using util::json::Kind;
using util::json::Value;

// A restart state is a drawing plus a few records: the largest drawing a user makes fits many
// times over. A larger file is not one the program wrote.
constexpr uint64_t kMaxStateBytes = 16ull << 20;

// The position of a name is its index in Field and its place in the array form, so a name put in
// the middle shifts every later value.
constexpr std::string_view kStateFields[] = {
    "drawing_state",    "current_engine_config", "window_pos", "window_size",      "window_maximized",
    "window_placement", "min_window_width",      "parent_pid", "recording_params", "mp4_to_open",
    "frames_written",   "current_case",
};
constexpr jr::RecordShape kStateShape{"PersistedState", kStateFields};
// Written after the twelve fields above and read from the object form only: the array form
// keeps its twelve values.
constexpr std::string_view kDrawingSavedKey = "drawing_saved";

// read_placement asks for these by the plain numbers 0 to 4, so their order must not change
// without it.
constexpr std::string_view kPlacementFields[] = {"normal_left", "normal_top", "normal_right", "normal_bottom",
                                                 "show_cmd"};
constexpr jr::RecordShape kPlacementShape{"WindowPlacementSnapshot", kPlacementFields};

// Each value is the index of its name in kStateFields: kPos is 2, and so is "window_pos". The
// parse shape and read_state both rely on this; reordering one list alone would read a member
// under another one's rules.
enum Field : size_t {
    kDrawing,
    kEngine,
    kPos,
    kSize,
    kMaximized,
    kPlacement,
    kMinWidth,
    kParentPid,
    kRecording,
    kMp4,
    kFrames,
    kCase,
};

// What the parser keeps: the known members (the drawing, the engine configuration and the case
// whole, the others flat); unknown ones are skipped while parsing.
const util::json::Shape& state_parse_shape() {
    static constexpr auto placement_fields = util::json::scalar_fields(kPlacementFields);
    // Static because the field table below keeps its address for as long as the program runs.
    static constexpr util::json::Shape placement = util::json::record_shape(placement_fields);
    static const auto fields = [] {
        // One slot more than kStateFields has names: twelve at 0 to 11, and drawing_saved at 12.
        std::array<std::string_view, std::size(kStateFields) + 1> keys{};
        std::ranges::copy(kStateFields, keys.begin());
        keys.back() = kDrawingSavedKey;
        auto out = util::json::scalar_fields(keys);
        // Runs over the twelve indexed names only, so drawing_saved keeps the scalar shape it got
        // above. A field not named in the switch is a scalar too; a new one holding an object or
        // array needs its own case here.
        for (size_t i = 0; i < std::size(kStateFields); ++i) {
            const util::json::Shape* shape = &util::json::kScalarShape;
            switch (static_cast<Field>(i)) {
                case kDrawing:
                case kEngine: shape = nullptr; break;
                case kCase: shape = &CurrentCase::json_shape(); break;
                case kPos:
                case kSize: shape = &util::json::kFlatShape; break;
                case kPlacement: shape = &placement; break;
                case kRecording: shape = &screen_recorder::RecordingParams::json_shape(); break;
                default: break;
            }
            out[i].shape = shape;
        }
        return out;
    }();
    // Built on the first call and shared by later ones; initialization of a local static is
    // thread-safe.
    static const util::json::Shape shape = util::json::record_shape(fields);
    return shape;
}

// ---- writing -------------------------------------------------------------------------------

void write_key(std::string& out, std::string_view key) {
    // The last character tells whether this is the first member: after '{' no comma is due, after
    // a finished value one is. The opening brace must therefore be in `out` already, as back() on
    // an empty string is undefined.
    if (out.back() != '{') out += ',';
    util::json::write_string(out, key);
    out += ':';
}

// A pair with a non-finite part is written as null: [null, 5.0] could not be read back as a
// pair, and a half-known position is no position.
void write_pair(std::string& out, const std::optional<std::array<float, 2>>& p) {
    if (!p || !std::isfinite((*p)[0]) || !std::isfinite((*p)[1])) {
        out += "null";
        return;
    }
    out += '[';
    util::json::write_f32(out, (*p)[0]);
    out += ',';
    util::json::write_f32(out, (*p)[1]);
    out += ']';
}

// The keys are spelled out again here and must match kPlacementFields: each is required on
// reading, so a name changed on one side alone would make the written state unreadable.
void write_placement(std::string& out, const WindowPlacementSnapshot& w) {
    out += '{';
    write_key(out, "normal_left");
    jr::write_int(out, w.normal_left);
    write_key(out, "normal_top");
    jr::write_int(out, w.normal_top);
    write_key(out, "normal_right");
    jr::write_int(out, w.normal_right);
    write_key(out, "normal_bottom");
    jr::write_int(out, w.normal_bottom);
    write_key(out, "show_cmd");
    jr::write_uint(out, w.show_cmd);
    out += '}';
}

// Writes a value in both cases, since write_key has already put the key and colon in place;
// `write` runs only when there is something to write.
template <class T, class Write>
void write_or_null(std::string& out, const std::optional<T>& v, Write write) {
    if (v) {
        write(out, *v);
    } else {
        out += "null";
    }
}

// ---- reading -------------------------------------------------------------------------------

using FloatPair = std::array<float, 2>;

// Takes exactly two numbers. A bad element is reported with its index, so a fault in the second
// reads "[1]: ...".
Result<FloatPair> read_pair(const Value& v) {
    if (v.kind != Kind::Array) return std::unexpected(jr::invalid_type(v, "a tuple of size 2"));
    if (v.items.size() != 2) return util::fail("invalid length {}, expected a tuple of size 2", v.items.size());
    std::array<float, 2> out{};
    for (size_t i = 0; i < 2; ++i) {
        auto f = jr::read_f32(v.items[i]);
        if (!f) return util::fail("[{}]: {}", i, f.error());
        out[i] = *f;
    }
    return out;
}

// All five numbers are required: one missing fails the placement, and with it the whole state,
// instead of leaving a rectangle with an edge at 0.
Result<WindowPlacementSnapshot> read_placement(const Value& v) {
    auto fields = jr::RecordFields::open(v, kPlacementShape);
    if (!fields) return std::unexpected(fields.error());
    WindowPlacementSnapshot w;
    w.normal_left = QRV_TRY(fields->required<int32_t>(0, jr::read_i32));
    w.normal_top = QRV_TRY(fields->required<int32_t>(1, jr::read_i32));
    w.normal_right = QRV_TRY(fields->required<int32_t>(2, jr::read_i32));
    w.normal_bottom = QRV_TRY(fields->required<int32_t>(3, jr::read_i32));
    w.show_cmd = QRV_TRY(fields->required<uint32_t>(4, jr::read_u32));
    return w;
}

// Allows the full 64-bit range, so any frame count that was written can be read back.
Result<uint64_t> read_u64(const Value& v) { return util::json::as_uint(v, std::numeric_limits<uint64_t>::max()); }

// Takes the text as it stands. Where the path may point is decided by check_recording_paths, which
// loading does not call, so the caller has to.
Result<fs::path> read_path(const Value& v) {
    if (v.kind != Kind::String) return std::unexpected(jr::invalid_type(v, "path string"));
    return fs::path(v.s);
}

// Each QRV_TRY returns at the first field that fails, so a caller gets a complete state or an
// error, never a half-filled one.
Result<PersistedState> read_state(const Value& v) {
    auto fields = jr::RecordFields::open(v, kStateShape);
    if (!fields) return std::unexpected(fields.error());
    PersistedState s;
    s.drawing_state = QRV_TRY(fields->required<elements::DrawingState>(kDrawing, elements::DrawingState::from_json));
    s.current_engine_config =
        QRV_TRY(fields->optional<elements::EngineConfiguration>(kEngine, elements::EngineConfiguration::from_json));
    s.window_pos = QRV_TRY(fields->optional<FloatPair>(kPos, read_pair));
    s.window_size = QRV_TRY(fields->optional<FloatPair>(kSize, read_pair));
    s.window_maximized = QRV_TRY(fields->defaulted<bool>(kMaximized, false, jr::read_bool));
    s.window_placement = QRV_TRY(fields->optional<WindowPlacementSnapshot>(kPlacement, read_placement));
    s.min_window_width = QRV_TRY(fields->optional<float>(kMinWidth, jr::read_f32));
    s.parent_pid = QRV_TRY(fields->required<uint32_t>(kParentPid, jr::read_u32));
    s.recording_params = QRV_TRY(
        fields->required<screen_recorder::RecordingParams>(kRecording, screen_recorder::RecordingParams::deserialize));
    s.mp4_to_open = QRV_TRY(fields->optional<fs::path>(kMp4, read_path));
    s.frames_written = QRV_TRY(fields->required<uint64_t>(kFrames, read_u64));
    s.current_case = QRV_TRY(fields->optional<CurrentCase>(kCase, CurrentCase::from_json));
    // Looked up by name because it has no index in Field. When absent, the member's initial false
    // stays; when present with the wrong type, the whole state fails like any other field.
    if (const Value* saved = v.find(kDrawingSavedKey)) {
        s.drawing_saved = QRV_TRY_CTX(jr::read_bool(*saved), kDrawingSavedKey);
    }
    return s;
}

uint64_t unix_nanos_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // A clock before 1970 gives a negative count, which the cast alone would turn into a huge
    // number.
    return ns > 0 ? static_cast<uint64_t>(ns) : 0;
}

}  // namespace

// The keys are written in the order of kStateFields with drawing_saved last. The opening brace
// comes first because write_key looks at the last character.
Result<std::string> PersistedState::to_json_text() const {
    std::string out = "{";
    write_key(out, "drawing_state");
    drawing_state.to_json(out);
    write_key(out, "current_engine_config");
    elements::write_optional_json(out, current_engine_config);
    write_key(out, "window_pos");
    write_pair(out, window_pos);
    write_key(out, "window_size");
    write_pair(out, window_size);
    write_key(out, "window_maximized");
    jr::write_bool(out, window_maximized);
    write_key(out, "window_placement");
    write_or_null(out, window_placement, write_placement);
    write_key(out, "min_window_width");
    write_or_null(out, min_window_width, [](std::string& o, float v) { util::json::write_f32(o, v); });
    write_key(out, "parent_pid");
    jr::write_uint(out, parent_pid);
    write_key(out, "recording_params");
    // The parameters can fail to serialize; the error then names this field and the text built so
    // far is discarded.
    out += QRV_TRY_CTX(recording_params.to_json(), "recording_params");
    write_key(out, "mp4_to_open");
    if (mp4_to_open) {
        const std::string text = mp4_to_open->string();
        // A POSIX file name may hold any bytes, but from_json_text refuses text that is not UTF-8.
        // Failing here avoids writing a state that could not be loaded again.
        if (!util::utf8::is_valid(text)) return util::fail("mp4_to_open: path contains invalid UTF-8 characters");
        util::json::write_string(out, text);
    } else {
        out += "null";
    }
    write_key(out, "frames_written");
    jr::write_uint(out, frames_written);
    write_key(out, "current_case");
    write_or_null(out, current_case, [](std::string& o, const CurrentCase& c) { c.to_json(o); });
    write_key(out, kDrawingSavedKey);
    jr::write_bool(out, drawing_saved);
    out += '}';
    return out;
}

Result<PersistedState> PersistedState::from_json_text(std::string_view text) {
    // Checked on the whole text before parsing, so the field readers only see strings that are
    // valid UTF-8.
    if (!util::utf8::is_valid(text)) return util::fail("stream did not contain valid UTF-8");
    auto root = util::json::parse_strict(text, state_parse_shape());
    if (!root) return std::unexpected(root.error());
    return read_state(*root);
}

// The text is complete before the file is touched, so a state that fails to serialize leaves an
// existing file as it was.
util::Status PersistedState::to_json(const fs::path& path) const {
    auto text = to_json_text();
    if (!text) return util::fail("serialize: {}", text.error());
    return util::write_file_atomic(path, *text, 0600);
}

Result<PersistedState> PersistedState::load(const fs::path& path) {
    auto text = util::read_file(path, kMaxStateBytes);
    if (!text) return std::unexpected(text.error());
    auto state = from_json_text(*text);
    if (!state) return util::fail("deserialize: {}", state.error());
    return state;
}

Result<fs::path> recording_dir() { return platform::private_temp_dir(); }

namespace {

// Creates "<prefix><ns><ext>" in `dir` with O_EXCL (0600), so the name is ours alone: an
// existing file or link of that name is never written through. A name taken already (two
// readings of the clock can agree) is retried with a new reading.
Result<fs::path> create_temp_file(const fs::path& dir, std::string_view prefix, std::string_view ext) {
    constexpr int kAttempts = 16;
    std::string last_error;
    for (int i = 0; i < kAttempts; ++i) {
        fs::path path = dir / (std::string(prefix) + std::to_string(unix_nanos_now()) + std::string(ext));
        auto fd = platform::create_exclusive(path, 0600);
        if (fd) return path;
        std::error_code ec;
        // Nothing at that path means the failure has another cause, such as a missing folder, and
        // is returned at once instead of being retried. symlink_status does not follow links, so a
        // dangling link still counts as a taken name.
        if (!fs::exists(fs::symlink_status(path, ec))) return std::unexpected(std::move(fd).error());
        last_error = std::move(fd).error();
    }
    // Reached only when all sixteen names were taken; reports the last failure.
    return std::unexpected(std::move(last_error));
}

}  // namespace

// Prefix and extension must stay the same as in is_restart_state_file, or states created here
// would not be recognized.
Result<fs::path> temp_state_path(const fs::path& dir) { return create_temp_file(dir, "quorvalen-state-", ".json"); }

Result<fs::path> temp_recording_path(const fs::path& dir) {
    return create_temp_file(dir, "quorvalen-recording-", ".mp4");
}

// Compares the path as text, without resolving links. A "." or ".." step changes under
// lexically_normal and so fails. `dir` must be spelled without a trailing slash, since
// parent_path() gives none.
bool is_restart_state_file(const fs::path& path, const fs::path& dir) {
    if (!path.is_absolute() || path.lexically_normal() != path || path.parent_path() != dir) return false;
    return recording::is_numbered_name(path.filename().string(), "quorvalen-state-", ".json");
}

util::Status check_recording_paths(const PersistedState& state, const fs::path& dir) {
    auto inside = [&](const fs::path& p) {
        // has_filename matters for the folder itself: "/a/b/" has the parent path "/a/b" and would
        // otherwise pass as a file inside "/a/b".
        return p.is_absolute() && p.lexically_normal() == p && p.has_filename() && p.parent_path() == dir &&
               p.filename() != "." && p.filename() != "..";
    };
    // No output path: the state names no recording (the relaunch after an update writes such
    // a state), and nothing will be written for it.
    if (!state.recording_params.output_path.empty() && !inside(state.recording_params.output_path)) {
        return util::fail("recording output {} is outside the recording folder {}",
                          state.recording_params.output_path.string(), dir.string());
    }
    // Absent is fine, but a path that is present must pass; unlike the output above, an empty one
    // is refused because it is not absolute.
    if (state.mp4_to_open && !inside(*state.mp4_to_open)) {
        return util::fail("recording {} is outside the recording folder {}", state.mp4_to_open->string(), dir.string());
    }
    return {};
}

}  // namespace app
