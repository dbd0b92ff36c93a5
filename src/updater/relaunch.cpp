/*
 * Starts the new program and polls for two signs: the kept previous executable disappearing, which
 * means success, and the child ending, which means failure. The failure paths go through
 * roll_back, which renames the kept program back over the executable and returns the reason.
 */
#include "updater/relaunch.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/process.hpp"
#include "updater/update_install.hpp"

namespace updater {
namespace {

// Only "no such file" counts: a folder that cannot be read says nothing about the new program.
bool kept_program_gone(const std::filesystem::path& exe) {
    struct stat st{};
    // lstat looks at the name itself, so a dangling symbolic link still counts as present.
    return ::lstat(previous_executable(exe).c_str(), &st) != 0 && errno == ENOENT;
}

std::string ended_text(const platform::ProcessHandle& child) {
    const auto& status = child.exit_status();
    if (!status) return "the new program ended before it started";
    if (!status->exited_normally()) return fmt::format("the new program was ended by signal {} before it started", status->signal);
    return fmt::format("the new program ended with exit code {} before it started", status->code);
}

util::Status roll_back(const std::filesystem::path& exe, std::string text) {
    // A failed restore does not replace the first error; both reach the caller in one text.
    if (auto restored = restore_previous_executable(exe); !restored) text += "; " + restored.error();
    return std::unexpected(std::move(text));
}

}  // namespace

util::Status start_new_program(const std::filesystem::path& exe, const std::vector<std::string>& argv,
                               const RelaunchWatch& watch) {
    auto child = platform::spawn({argv, {}});
    if (!child) return roll_back(exe, "start: " + child.error());
    const auto deadline = std::chrono::steady_clock::now() + watch.limit;
    for (;;) {
        if (kept_program_gone(exe)) return {};
        // This wait also paces the loop: the kept file is looked at about once per watch.poll.
        auto ended = platform::wait_for(*child, watch.poll);
        if (!ended) return roll_back(exe, ended.error());
        if (*ended) {
            // It may have started and ended between the two looks.
            if (kept_program_gone(exe)) return {};
            return roll_back(exe, ended_text(*child));
        }
        // The limit is tested after a wait, so the loop can overrun it by about one poll. The text
        // shows whole seconds: 60000 ms gives 60, 1500 ms gives 1.
        if (std::chrono::steady_clock::now() >= deadline) {
            std::string text = fmt::format("the new program did not start within {} s", watch.limit.count() / 1000);
            // The child is stopped before the rollback, so it is not left running while the old
            // program is put back under its name.
            if (auto stopped = platform::terminate(*child); !stopped) text += "; " + stopped.error();
            return roll_back(exe, std::move(text));
        }
    }
}

}  // namespace updater
