#pragma once
// The part of the delete outbox (`cases-delete-outbox`) that the mirror consults: whether a
// deletion of a case that exists only on the server is still queued. While one is, writers
// that would bring server rows back (vehicle detail store, full vehicle refresh) hold off.
// The sync engine owns the outbox and its tombstone records; this reader only looks at each
// queued file's `target`.

#include <filesystem>

namespace cases::sync {

inline constexpr const char* kDeleteOutboxDir = "cases-delete-outbox";

// Reads the outbox in the configuration folder; false when it is missing or unreadable.
// Read only, no lock.
[[nodiscard]] bool has_pending_remote_case_delete();

// The same for an explicit outbox folder.
[[nodiscard]] bool has_pending_remote_case_delete_in(const std::filesystem::path& outbox);

}  // namespace cases::sync
