#pragma once
// The update job behind "update now": download the executable the verified manifest names,
// compare its SHA-256 with the manifest, check the publisher's signature, then put it in place
// of the running executable (written beside it, synced, renamed over it). The replaced program
// stays beside the new one ("<exe>.previous") until the new one has started once, so that a
// new program that does not start can be replaced by the old one again. It reports on a
// channel; the relaunch of the new program is left to the UI thread, which waits until no save
// is in flight before this process ends.
//
// Cancel and install exclude each other: the job claims the install step in the shared
// control before it touches the disk, and a cancel that comes first makes it stop without
// installing anything. A cancel that comes later is refused (the control says so).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "platform/resumable_download.hpp"
#include "updater/manifest.hpp"
#include "updater/program_signature.hpp"
#include "util/channel.hpp"
#include "util/result.hpp"

namespace updater {

namespace job {
struct Progress {
    uint64_t downloaded = 0;
    uint64_t total = 0;  // 0: not known
    friend bool operator==(const Progress&, const Progress&) = default;
};
struct Reconnecting {
    uint32_t attempt = 0;
    uint32_t total = 0;
    friend bool operator==(const Reconnecting&, const Reconnecting&) = default;
};
struct Installing {
    friend bool operator==(const Installing&, const Installing&) = default;
};
struct Failed {
    std::string text;
    friend bool operator==(const Failed&, const Failed&) = default;
};
// The new program is in place at `exe`; it is to be started with "--after-update".
struct Installed {
    std::filesystem::path exe;
    friend bool operator==(const Installed&, const Installed&) = default;
};
}  // namespace job

using UpdateJobMessage = std::variant<job::Progress, job::Reconnecting, job::Installing, job::Failed, job::Installed>;

// Shared by the UI (cancels) and the job (claims the install step).
class UpdateJobControl {
public:
    // True when the job had not begun installing: it will install nothing.
    bool cancel() { return exchange_from_running(kCancelled) || state_.load() == kCancelled; }
    [[nodiscard]] bool cancelled() const { return state_.load() == kCancelled; }
    // True when no cancel came first; from then on cancel() is refused.
    bool begin_install() { return exchange_from_running(kInstalling); }

private:
    static constexpr uint8_t kRunning = 0, kCancelled = 1, kInstalling = 2;
    bool exchange_from_running(uint8_t to) {
        uint8_t expected = kRunning;
        return state_.compare_exchange_strong(expected, to);
    }
    std::atomic<uint8_t> state_{kRunning};
};

// Above this the download is refused whatever the manifest says.
inline constexpr uint64_t kMaxProgramBytes = 314'572'800;

// What the job takes from the process; tests point it at a copy of a program and their keys.
struct InstallEnv {
    std::function<util::Result<std::filesystem::path>()> current_exe;
    ProgramKey key;
    platform::resumable_download::DownloadOptions download;  // headers and sizes are filled per job

    [[nodiscard]] static InstallEnv system();
};

// The job's body, run on the thread "updater-download". Ends after sending Failed or
// Installed, or silently when cancelled.
void apply_update(const Manifest& manifest, const util::Sender<UpdateJobMessage>& tx,
                  const std::shared_ptr<UpdateJobControl>& control, const InstallEnv& env);

// Where the replaced program is kept beside `exe` until the new one has started once.
[[nodiscard]] std::filesystem::path previous_executable(const std::filesystem::path& exe);

// Keeps the program at `exe` as previous_executable(exe) (a second link to the same file, an
// older kept program replaced), then writes `bytes` beside `exe` (a temporary file of its own,
// synced) and renames it over `exe` with `exe`'s permission bits. On failure `exe` is untouched
// and nothing is left beside it.
[[nodiscard]] util::Status replace_executable(const std::filesystem::path& exe, std::span<const uint8_t> bytes);

// Puts the kept previous program back at `exe`. An error when none is kept.
[[nodiscard]] util::Status restore_previous_executable(const std::filesystem::path& exe);

// Run once the program at `exe` has started: removes the kept previous program and the
// temporary files that writers of `exe` left when they were killed mid-write. Returns how many
// files were removed; errors are passed over.
size_t tidy_beside_executable(const std::filesystem::path& exe);

}  // namespace updater
