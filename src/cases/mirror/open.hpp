#pragma once
// Opening the mirror `cases-mirror-v7.db`: older mirror versions are removed, the data key is
// applied as SQLCipher's raw key, then write-ahead logging, the busy timeout and the schema.
// A file that is not a database under this key, or a damaged one, is moved aside (kept,
// renamed) and a fresh mirror is created; any other failure (busy, locked, a read-only file,
// permissions) leaves the files alone and gives no connection, so the caller falls back to the
// in-memory mirror. The mirror and its companions are 0600.

#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "cases/crypto/data_key.hpp"
#include "cases/mirror/connection.hpp"

namespace cases::mirror {

inline constexpr std::string_view kMirrorFileName = "cases-mirror-v7.db";
inline constexpr std::array<std::string_view, 6> kOlderMirrorFiles = {
    "cases-mirror.db",    "cases-mirror-v2.db", "cases-mirror-v3.db",
    "cases-mirror-v4.db", "cases-mirror-v5.db", "cases-mirror-v6.db"};

// Why a connection attempt failed: the primary SQLite code (SQLITE_NOTADB: wrong key or not a
// database) and the message.
struct OpenFailure {
    int code = 0;
    std::string message;
};

// What happens once per process: moving aside a mirror encrypted under a lost key, removing
// old set-aside copies, the integrity check of the first connection. `data_reset` records that a
// damaged mirror was replaced by an empty one in this run.
struct MirrorOpenGuard {
    std::once_flag created_cleanup;
    std::once_flag start_tidy;
    std::atomic<bool> integrity_checked{false};
    std::atomic<bool> data_reset{false};
};

// The process's mirror: configuration folder, process-wide data key and guard.
[[nodiscard]] std::optional<MirrorConnection> open_mirror();
// The same, telling why no connection could be had (for the user's notice; never key bytes).
[[nodiscard]] util::Result<MirrorConnection> open_mirror_checked();

// The same with explicit inputs.
[[nodiscard]] std::optional<MirrorConnection> open_mirror_in(const std::optional<std::filesystem::path>& config_dir,
                                                             const crypto::CaseDataKey& key, MirrorOpenGuard& guard);
[[nodiscard]] util::Result<MirrorConnection> open_mirror_in_checked(
    const std::optional<std::filesystem::path>& config_dir, const crypto::CaseDataKey& key, MirrorOpenGuard& guard);

// One attempt: open (read-write, create, URI names, no mutex), key, settings, schema.
[[nodiscard]] std::expected<MirrorConnection, OpenFailure> open_mirror_connection(const std::filesystem::path& db,
                                                                                  const crypto::SecretKey& key);

// Whether case data stored on this computer could not be opened in this run: a new data key was
// made over existing case data, or the process's mirror was damaged and replaced. The user is
// then told (the key-reset notice).
[[nodiscard]] bool case_data_reset();

// Deletes the file and its "-wal" and "-shm" companions, ignoring every error.
void remove_db_files(const std::filesystem::path& db);

// Moves the file aside (cases/set_aside.hpp) with its "-wal" companion, deletes the "-shm"
// index and keeps only the newest set-aside copies. A missing file is no failure (its
// companions are deleted); a file that cannot be moved is.
[[nodiscard]] util::Status move_db_files_aside(const std::filesystem::path& db);

// ":memory:" with the schema: the mirror of a run that cannot open its file.
[[nodiscard]] util::Result<MirrorConnection> open_in_memory_mirror();

}  // namespace cases::mirror
