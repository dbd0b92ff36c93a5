#pragma once
// Opening the mirror `cases-mirror-v7.db`: older mirror versions are removed, the data key is
// applied as SQLCipher's raw key, then write-ahead logging, the busy timeout and the schema.
// A file that is not a database under this key is moved aside (kept, renamed) and a fresh
// mirror is created; any other failure (busy, locked, permissions, damage) leaves the files
// alone and gives no connection, so the caller falls back to the in-memory mirror.

#include <array>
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

// Guards the one removal per process of a mirror encrypted under a lost key.
struct MirrorOpenGuard {
    std::once_flag created_cleanup;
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

// Deletes the file and its "-wal" and "-shm" companions, ignoring every error.
void remove_db_files(const std::filesystem::path& db);

// Renames the file and its "-wal" companion to "<name>.unreadable-<unix seconds>[-wal]" and
// deletes the "-shm" index. Fails when the database file cannot be moved.
[[nodiscard]] util::Status move_db_files_aside(const std::filesystem::path& db);

// ":memory:" with the schema: the mirror of a run that cannot open its file.
[[nodiscard]] util::Result<MirrorConnection> open_in_memory_mirror();

}  // namespace cases::mirror
