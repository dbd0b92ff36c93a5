#pragma once
// The restart state: the GUI's work in progress handed across a restart of the process. The GUI
// writes it before it relaunches itself as the recorder; the recorder adds the recording's
// result and resumes the GUI with it; "--restore-state" starts the GUI from such a file.
//
// File form: one compact UTF-8 JSON object, keys in field order, optional fields written as
// null, floats in their shortest form (a non-finite float as null). Reading is strict: a byte
// order mark, a repeated key, a missing required field, a value of the wrong type or anything
// after the value fails the whole file. The fields up to `current_case` may also come as an
// array of the twelve values in field order.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/cases/current_case.hpp"
#include "elements/drawing.hpp"
#include "elements/engine.hpp"
#include "screen-recorder/src/recording_params.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace app {

// The main window's normal (restored) rectangle and show state when the state was written.
struct WindowPlacementSnapshot {
    int32_t normal_left = 0;
    int32_t normal_top = 0;
    int32_t normal_right = 0;
    int32_t normal_bottom = 0;
    uint32_t show_cmd = 0;

    bool operator==(const WindowPlacementSnapshot&) const = default;
};

struct PersistedState {
    elements::DrawingState drawing_state;                               // required
    std::optional<elements::EngineConfiguration> current_engine_config;
    std::optional<std::array<float, 2>> window_pos;                     // outer position, points
    std::optional<std::array<float, 2>> window_size;                    // inner size, points
    bool window_maximized = false;                                      // false when absent
    std::optional<WindowPlacementSnapshot> window_placement;
    std::optional<float> min_window_width;
    uint32_t parent_pid = 0;                                            // required
    screen_recorder::RecordingParams recording_params;                  // required
    std::optional<std::filesystem::path> mp4_to_open;                   // set by the recorder
    uint64_t frames_written = 0;                                        // required
    // The case open in the GUI, read with the case record's own rules (a record it refuses fails
    // the whole state).
    std::optional<CurrentCase> current_case;
    // The drawing is the one last saved into the open case, so the case's chip says saved while
    // it is on the canvas again (over a returning recording, once Undo has brought it back);
    // false when absent. Read from the object form only.
    bool drawing_saved = false;

    // The file text. Fails with "path contains invalid UTF-8 characters" when a path is not
    // UTF-8.
    [[nodiscard]] util::Result<std::string> to_json_text() const;
    [[nodiscard]] static util::Result<PersistedState> from_json_text(std::string_view text);

    // Writes the file through "<path>.tmp" (0600), fsync and rename, so a reader never sees a
    // partial state. Errors read "serialize: ..." or the write's own error.
    [[nodiscard]] util::Status to_json(const std::filesystem::path& path) const;
    // Reads the file; errors read "deserialize: ..." (with the line and column of the fault)
    // or the system's error for a file that cannot be read.
    [[nodiscard]] static util::Result<PersistedState> load(const std::filesystem::path& path);
};

// The temporary folder of this program's recordings and restart states: the private
// temporary folder (0700, owned by the user), never the shared /tmp.
[[nodiscard]] util::Result<std::filesystem::path> recording_dir();
// Create "quorvalen-state-<ns>.json" and "quorvalen-recording-<ns>.mp4" in `dir` (the
// recording_dir()) as new empty 0600 files, O_EXCL, and return their paths; <ns> is nanoseconds
// since the Unix epoch (0 before it). The state is then written over its file; the recorder
// replaces the recording's file with the finished MP4.
[[nodiscard]] util::Result<std::filesystem::path> temp_state_path(const std::filesystem::path& dir);
[[nodiscard]] util::Result<std::filesystem::path> temp_recording_path(const std::filesystem::path& dir);

// Whether `path` is a restart state file as a recording start names it: "quorvalen-state-",
// decimal digits and ".json", directly inside `dir`.
[[nodiscard]] bool is_restart_state_file(const std::filesystem::path& path, const std::filesystem::path& dir);

// A restart state from a command line names files the program writes and opens: its recording
// output and the recording to open must be plain files directly inside `dir` (absolute, no
// "." or ".." steps). Anything else is refused, so a crafted state cannot make the program
// overwrite or open files elsewhere. An empty recording output (a state that names no
// recording, as the relaunch after an update writes) passes.
[[nodiscard]] util::Status check_recording_paths(const PersistedState& state, const std::filesystem::path& dir);

}  // namespace app
