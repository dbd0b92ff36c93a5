#pragma once
// A recording that never came back: its recorder was killed or failed, and the restart state it
// was started on (the drawing, the open case, the window) is still in the private temporary
// folder, with the recording's output, its staging file and the flag files. A plain start takes
// the newest such state up as a returning recording is taken up, with its video only when the
// recording is a usable file, and removes the recording's files.
//
// A restart state is someone's while the GUI that wrote it runs (it starts the recorder next),
// while a running process was started on it ("--record-then-resume" or "--restore-state" naming
// the file: the recorder, the program it turned into, a relaunched copy of either) or while a
// process holds a lock on it. The GUI starts the recorder before it ends, so looking at the
// writer first and at the command lines second leaves no moment in which a live recording's
// state looks abandoned.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "app/recording/persisted_state.hpp"
#include "recording/recording_leftovers.hpp"

namespace qrv_main {

// What tells that a restart state has an owner; tests give fakes.
struct StateOwners {
    std::function<bool(uint32_t pid)> process_alive;
    // Whether a running process was started on the file.
    std::function<bool(const std::filesystem::path& file)> started_on;
};
[[nodiscard]] StateOwners system_state_owners();

struct UnreturnedRecording {
    std::filesystem::path file;  // the state file: the GUI deletes it once it runs
    app::PersistedState state;   // `mp4_to_open` only when the recording is a usable video
    recording::FileInUse claim;  // keeps other starts off the file while this run lives
};

// Takes up the newest restart state in `dir` that has no owner. Its recording (the one it names
// to open, else its output) becomes the video to open when the file is not empty and holds video
// frames; every other file of the recording (the output, its staging file) is removed. A state
// file that cannot be read, or names files outside `dir`, is removed once it is a minute old (a
// recording start reserves the name a moment before it writes the state). The flag files of
// recorders go when no restart state in `dir` has an owner.
[[nodiscard]] std::optional<UnreturnedRecording> take_up_unreturned_recording(const std::filesystem::path& dir,
                                                                             const StateOwners& owners);

// Whether a command line starts the program on `file`: an argument "--record-then-resume" or
// "--restore-state" followed by one that names the same file (a relative path counted from
// `cwd`).
[[nodiscard]] bool command_line_names(std::span<const std::string> args, const std::filesystem::path& cwd,
                                      const std::filesystem::path& file);

}  // namespace qrv_main
