#include "main/unreturned_recording.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/frame/startup_files.hpp"
#include "main/roles.hpp"
#include "platform/process.hpp"
#include "recording/video_length.hpp"
#include "util/fs_quiet.hpp"
#include "util/logging.hpp"

namespace qrv_main {

namespace {

namespace fs = std::filesystem;

// A recording start reserves the state's name as an empty file and writes it a moment later.
constexpr auto kUnreadableStateAge = std::chrono::minutes(1);
// A flag raised after the owners were looked at may carry a slightly earlier time.
constexpr auto kFlagMargin = std::chrono::seconds(1);

// "quorvalen-rec-stop-<ns>.flag", "quorvalen-rec-ready-<ns>.flag", "quorvalen-rec-done-<ns>.flag".
bool is_flag_name(std::string_view name) {
    constexpr std::array<std::string_view, 3> kPrefixes{"quorvalen-rec-stop-", "quorvalen-rec-ready-",
                                                        "quorvalen-rec-done-"};
    return std::ranges::any_of(kPrefixes, [&](std::string_view p) { return recording::is_numbered_name(name, p, ".flag"); });
}

bool same_file(const fs::path& path, const struct stat& target) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino;
}

bool names_same_file(std::span<const std::string> args, const fs::path& cwd, const struct stat& target) {
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != kRecordThenResumeFlag && args[i] != kRestoreStateFlag) continue;
        const fs::path named(args[i + 1]);
        if (!named.empty() && same_file(named.is_absolute() ? named : cwd / named, target)) return true;
    }
    return false;
}

// Whether a process other than this one was started on `file`.
bool started_on_file(const fs::path& file) {
    struct stat target{};
    if (::stat(file.c_str(), &target) != 0) return false;
    return std::ranges::any_of(platform::other_process_commands(), [&](const platform::ProcessCommand& p) {
        return names_same_file(p.args, p.cwd, target);
    });
}

bool older_than(const fs::path& path, fs::file_time_type limit) {
    std::error_code ec;
    const auto changed = fs::last_write_time(path, ec);
    return !ec && changed < limit;
}

// A file that can be played: not empty, and an MP4 whose video track has frames.
std::optional<recording::VideoTiming> usable_video(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec)) || fs::file_size(path, ec) == 0 || ec) return std::nullopt;
    return recording::probe_mp4_timing(path);
}

fs::path staging_of(const fs::path& output) {
    fs::path p = output;
    p += ".tmp";
    return p;
}

// The video to open, when the recording left one; the recording's other files are removed.
void settle_recording_files(app::PersistedState& state) {
    const fs::path output = state.recording_params.output_path;
    std::optional<fs::path> video;
    std::vector<fs::path> candidates;
    if (state.mp4_to_open) candidates.push_back(*state.mp4_to_open);
    if (!output.empty()) candidates.push_back(output);
    for (const fs::path& c : candidates) {
        if (auto timing = usable_video(c)) {
            video = c;
            state.frames_written = timing->sample_count;
            break;
        }
    }
    for (const fs::path& c : candidates) {
        if (c != video) util::remove_file_quiet(c);
    }
    if (!output.empty()) util::remove_file_quiet(staging_of(output));
    state.mp4_to_open = std::move(video);
}

}  // namespace

StateOwners system_state_owners() { return {app::process_alive, started_on_file}; }

bool command_line_names(std::span<const std::string> args, const fs::path& cwd, const fs::path& file) {
    struct stat target{};
    return ::stat(file.c_str(), &target) == 0 && names_same_file(args, cwd, target);
}

std::optional<UnreturnedRecording> take_up_unreturned_recording(const fs::path& dir, const StateOwners& owners) {
    auto& log = util::logger("main");
    const auto now = fs::file_time_type::clock::now();
    std::vector<fs::path> states;
    std::vector<fs::path> flags;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code type_ec;
        if (it->symlink_status(type_ec).type() != fs::file_type::regular) continue;
        const std::string name = it->path().filename().string();
        if (app::is_restart_state_file(it->path(), dir)) {
            states.push_back(it->path());
        } else if (is_flag_name(name)) {
            flags.push_back(it->path());
        }
    }
    // Newest first: the names carry the time they were made, in digits without leading zeros.
    std::ranges::sort(states, [](const fs::path& a, const fs::path& b) {
        const std::string x = a.filename().string(), y = b.filename().string();
        return x.size() != y.size() ? x.size() > y.size() : x > y;
    });

    bool owned = false;
    std::optional<UnreturnedRecording> taken;
    for (const fs::path& file : states) {
        auto state = app::PersistedState::load(file);
        // A state naming files elsewhere is not one this program wrote: nothing it names is touched.
        if (!state || !app::check_recording_paths(*state, dir)) {
            const auto claim = recording::FileInUse::exclusive(file);
            if (claim.held() && older_than(file, now - kUnreadableStateAge)) {
                log.warn("removed the unusable restart state {}", file.string());
                util::remove_file_quiet(file);
            } else {
                owned = true;
            }
            continue;
        }
        // The writer first: it starts the recorder before it ends.
        if (owners.process_alive(state->parent_pid) || owners.started_on(file)) {
            owned = true;
            continue;
        }
        if (taken) continue;  // an older one is taken up by a later start
        auto claim = recording::FileInUse::exclusive(file);
        if (!claim.held()) {
            owned = true;
            continue;
        }
        taken = UnreturnedRecording{file, std::move(*state), std::move(claim)};
    }

    if (!owned) {
        for (const fs::path& flag : flags) {
            if (older_than(flag, now - kFlagMargin)) util::remove_file_quiet(flag);
        }
    }
    if (!taken) return std::nullopt;
    settle_recording_files(taken->state);
    log.info("took up the restart state {} of a recording that did not come back ({})", taken->file.string(),
             taken->state.mp4_to_open ? "with its video" : "without a video");
    return taken;
}

}  // namespace qrv_main
