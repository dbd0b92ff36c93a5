/*
 * Recognises leftover files by name, takes the owner's process id from it and deletes those whose
 * owner has ended. The liveness test is passed in, with process_alive as the default.
 */
#include "app/frame/startup_files.hpp"

#include <unistd.h>

#include <charconv>
#include <limits>
#include <string>
#include <system_error>

#include "platform/process.hpp"
#include "util/fs_quiet.hpp"

namespace app {

std::optional<uint32_t> leftover_owner_pid(std::string_view name) {
    std::string_view rest;
    if (name.starts_with(kPendingClipPrefix)) {
        rest = name.substr(kPendingClipPrefix.size());
    } else if (name.starts_with(kPlainMediaPrefix)) {
        rest = name.substr(kPlainMediaPrefix.size());
    } else {
        return std::nullopt;
    }
    // "4711-ab" gives "4711"; without a "-" the whole rest is taken.
    std::string_view digits = rest.substr(0, rest.find('-'));
    // from_chars accepts no plus sign, so it is removed first.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check refuses digits followed by other text, such as "12x".
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(value);
}

bool process_alive(uint32_t pid) {
    // A larger id would turn negative in the cast to pid_t.
    if (pid == 0 || pid > static_cast<uint32_t>(std::numeric_limits<pid_t>::max())) return false;
    auto handle = platform::open_process(static_cast<pid_t>(pid));
    return handle && platform::is_running(*handle);
}

size_t remove_leftovers_of_dead_processes(const std::filesystem::path& dir, uint32_t own_pid,
                                          const ProcessAlive& alive) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return 0;
    size_t removed = 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        const auto pid = leftover_owner_pid(name);
        // The own id is compared first, so alive is asked only about other processes.
        if (!pid || *pid == own_pid || alive(*pid)) continue;
        std::error_code type_ec;
        // Only plain files and links: a folder with such a name is not ours to empty.
        if (it->symlink_status(type_ec).type() == std::filesystem::file_type::directory) continue;
        util::remove_file_quiet(it->path());
        ++removed;
    }
    return removed;
}

}  // namespace app
