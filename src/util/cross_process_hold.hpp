#pragma once
// A hold on a name that every process of the user sees (for a hold only this process sees,
// process_hold.hpp): a file of that name in a folder of the holders' choosing, under a shared lock
// of the open file (an open file description lock, which the kernel drops when the process ends
// however it ends: a killed holder holds nothing). Several holds may share a name, in one process
// or many. Whether a name is held is asked without taking the lock, so two processes asking at once
// never take each other for holders.
//
// A file nobody holds is removed by whoever finds it so: the last holder as it lets go, or a
// question about a holder that was killed. Each removes it under the exclusive lock and only if
// the name still leads to the file it locked; a holder that got its lock on a file that has lost
// its name meanwhile takes the lock again on the file now under the name. So while a hold lives,
// its name leads to its locked file.

#include <filesystem>
#include <string_view>

#include "util/result.hpp"
#include "util/unique_fd.hpp"

namespace util {

class CrossProcessHold {
public:
    CrossProcessHold() = default;  // holds nothing
    ~CrossProcessHold() { release(); }
    CrossProcessHold(CrossProcessHold&&) noexcept = default;
    CrossProcessHold& operator=(CrossProcessHold&& o) noexcept;
    CrossProcessHold(const CrossProcessHold&) = delete;
    CrossProcessHold& operator=(const CrossProcessHold&) = delete;

    // Holds `name` (a plain file name) in `folder`, which is created 0700 when missing. Waits
    // only while another process removes an unheld file of the name, which takes a moment.
    [[nodiscard]] static Result<CrossProcessHold> take(const std::filesystem::path& folder, std::string_view name);

    // Ends the hold now.
    void release();

private:
    UniqueFd fd_;
    std::filesystem::path path_;
};

// Whether a process holds `name` in `folder`. A name nobody holds costs one failed open.
[[nodiscard]] bool cross_process_hold_taken(const std::filesystem::path& folder, std::string_view name);

// Blocks the calling thread until no process holds `name` in `folder` (at once when nobody
// does), then removes the file as a question about a killed holder does. The wait is in the
// kernel, for the exclusive lock: nothing runs meanwhile, and it ends the moment the last holder
// lets go or is killed. An error when the lock cannot be waited for.
[[nodiscard]] Status wait_until_unheld(const std::filesystem::path& folder, std::string_view name);

}  // namespace util
