#pragma once
// Whole-file reads and writes for files that other parts of the program (or other processes)
// read: a write goes to a temporary file "<name>.<pid>.<counter>.tmp" beside the target, is
// flushed to disk and renamed over the target, so a reader sees the old file or the new one,
// never a partial one.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace util {

// Writes `bytes` to `path` through a temporary file of its own (created O_EXCL|O_NOFOLLOW with
// exactly `mode`), fsync, rename over `path`, fsync of the folder. On failure the temporary
// file is removed and `path` is left as it was. Concurrent writers of one target do not share
// a temporary file; the last rename wins.
[[nodiscard]] Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                                       mode_t mode = 0600);
[[nodiscard]] inline Status write_file_atomic(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> bytes,
                                              mode_t mode = 0600) {
    return write_file_atomic(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), mode);
}

// Whether a write waits for the disk: Durable syncs the file and the folder; Replace only
// renames, for files whose loss after a power cut merely costs repeated work (a reader still
// sees the old file or the new one whole after the writer is killed).
enum class FileSync : std::uint8_t { Durable, Replace };

// The same with the content written by `fill` to the temporary file's descriptor, for content
// too large to hold in memory; an error from `fill` abandons the write.
[[nodiscard]] Status write_file_atomic_with(const std::filesystem::path& path,
                                            const std::function<Status(int fd)>& fill, mode_t mode = 0600,
                                            FileSync sync = FileSync::Durable);

// The same as write_file_atomic for a file that must not replace one: the temporary file takes the
// name only when no file has it (a link, which unlike a rename never replaces). True when written;
// false when a file has the name, which is left as it is.
[[nodiscard]] Result<bool> write_new_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                                                 mode_t mode = 0600);

// Removes the temporary files that writers of `path` left when they were killed mid-write (their
// process no longer exists); returns how many were removed.
std::size_t remove_stale_temporaries(const std::filesystem::path& path);

// Creates `path` and its missing parents; every folder created gets mode 0700. An existing
// folder is accepted as it is (one stat when `path` itself exists; otherwise one mkdir per missing
// folder); an existing non-folder is an error.
[[nodiscard]] Status create_private_dir(const std::filesystem::path& path);

// Reads the whole file; an error when it is larger than `max_bytes`, so outside input cannot
// make the program allocate without bound, and when it is not a regular file (a FIFO in its
// place is refused at once instead of blocking the reader).
[[nodiscard]] Result<std::string> read_file(const std::filesystem::path& path,
                                            std::uint64_t max_bytes);

// The same refusals, the file handed to `take` in pieces in order instead of kept whole, for a
// reader that keeps only part of a large file; an error from `take` ends the read.
[[nodiscard]] Status read_file_pieces(const std::filesystem::path& path, std::uint64_t max_bytes,
                                      const std::function<Status(std::string_view)>& take);

}  // namespace util
