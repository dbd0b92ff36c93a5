#pragma once
// A new owner-only file written in a folder and given its name there only when complete.
//
// Where the filesystem holds files without a name (O_TMPFILE), the file has none while it is
// written, so a process killed meanwhile leaves nothing behind (only a kill in the instant of
// naming, between the link and the swap below, leaves the staging name). Elsewhere (FAT and other
// filesystems without that) it is written under the staging name "<target>.part", created
// afresh; such a kill leaves that file behind, and the next file for the same target removes it.
//
// Naming links the file under the staging name, then swaps it with the target in one step (a
// file already there is swapped out, not lost) and checks that the target names the file
// written: someone else who can write to the folder may have put another file under the
// staging name in between. When the target holds another file, the swap is undone, leaving
// the target as it was, and naming fails. Filesystems that cannot swap get a plain rename
// instead: a foreign file is still refused, but a target it replaced is gone.

#include <filesystem>
#include <functional>
#include <string>

#include "util/result.hpp"
#include "util/unique_fd.hpp"

namespace platform {

class PendingFile {
public:
    // A file for `target`, in the target's folder. `unnamed` false always takes the staging name,
    // as filesystems without unnamed files do.
    [[nodiscard]] static util::Result<PendingFile> create(const std::filesystem::path& target, bool unnamed = true);

    PendingFile(PendingFile&&) noexcept = default;
    // A file that was never named at the target is dropped, its staging name removed.
    ~PendingFile();

    // The descriptor to write through.
    [[nodiscard]] int fd() const { return fd_.get(); }
    // Whether the file has no name yet.
    [[nodiscard]] bool unnamed() const { return unnamed_; }

    // Called with the staging path once the file holds that name, right before the swap.
    using Staged = std::function<void(const std::filesystem::path& staging)>;
    // Gives the file the target's name (see above), replacing a file there, and syncs the folder.
    [[nodiscard]] util::Status publish(const Staged& staged = {});

private:
    PendingFile() = default;

    util::UniqueFd dir_;
    util::UniqueFd fd_;
    std::filesystem::path folder_;
    std::string name_;
    std::string staging_;
    bool unnamed_ = false;
    bool published_ = false;
};

}  // namespace platform
