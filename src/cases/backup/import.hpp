#pragma once
// Reading a backup package back into this computer's case store, by merge (package cases whose
// id is already here are left alone) or replace (the local cases and their cached media give
// way to the package's).
//
// Nothing of the store changes until the package has been read whole: the media are sealed
// into a staging folder the cache does not see, then one mirror transaction writes every case
// (each under a savepoint of its own, so one bad case fails alone), after, in replace mode,
// clearing the old rows, together with the list of staged media to move. A refused, failed or
// cancelled import, or one killed before that commit, leaves the store as it was (the staged files
// are deleted at the next start). After the commit the staged media are moved into the cache as
// local-only items (those of a case already here too, in either storage mode) and the old cases'
// media evicted; a process killed while doing so finishes the moves at its next start
// (staged_media.hpp).
//
// Memory stays flat whatever the package holds: the document is never held whole but read a
// record at a time, once to check it and settle each case, and again (its bytes compared with the
// first reading's) for the media, the cases to write and the list of moves; what must be known of
// every case or item is kept as a few bytes each (keyed digests of ids, a number per staged file).
//
// Ids are any text: the import builds no path from an id or an entry name (staged files are
// numbered; the cache names its own files). Only the media of cases the import writes, or of
// cases already here, are read; inflated bytes are counted as they come out of the archive and
// capped. Every media record is counted once, with the media (stored, or already here as that
// item) or with the media problems: a record that no capture of the package lists, or whose entry
// name could escape a folder, fails alone, as does one whose media id the cache, the media outbox
// or the import itself already holds for another case or capture: a media id belongs to one item.
//
// A problem the import files anew takes the status its package case carries (the status it had
// when the package was made), recorded as a status a backup brought (mirror/status_origin.hpp):
// the push of the restored cases sends it only for a problem the cloud does not hold. A problem
// already here keeps its own.
//
// A case is written without the server id its package names: it is not known to the cloud from
// here until the push of restored cases has asked. The id, and what the package says of the case's
// upload (whether its version waited, which media, the version last delivered), are kept beside
// it in the same transaction (sync/restored_cases.hpp), for that question. In cloud storage every
// case written is marked in the same transaction to be queued for the cloud
// (sync/restore_queue.hpp): the job queues the marked cases after its report, and a start after a
// kill queues what is still marked.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cases/backup/backup_job.hpp"

namespace cases::backup {

// The longest case, capture or media id imported: a longer one could not name a file.
inline constexpr size_t kMaxImportedIdBytes = 255;
// The largest "dados.json" read.
inline constexpr uint64_t kMaxDocumentBytes = 256ull << 20;
// The largest media entry read (its declared size and the bytes actually inflated).
inline constexpr uint64_t kMaxMediaEntryBytes = 4ull << 30;

struct ImportLimits {
    uint64_t document = kMaxDocumentBytes;
    uint64_t media_entry = kMaxMediaEntryBytes;
    uint64_t inflate_extra = kMaxDocumentBytes;
};

// The most bytes a package may inflate to in all: twice the archive's own size (media are
// stored, and pictures and video hardly shrink) plus `extra` (the document's cap). A zip bomb
// reaches it long before memory or disk run out.
[[nodiscard]] uint64_t inflate_budget(uint64_t archive_size, uint64_t extra);

[[nodiscard]] BackupOutcome import_backup(const std::filesystem::path& path, ImportMode mode,
                                          const std::atomic<bool>& cancel, const BackupSender& tx,
                                          const ImportLimits& limits = {});

// Queues the restored cases that imports marked (sync/restore_queue.hpp) through the push of
// the cases that exist only in the mirror, and runs the drains: what an import leaves for after
// its report. Nothing when no case is marked.
void send_restored_cases();

// At start, when an earlier import left restored cases marked: the media moves of an import
// killed after its commit are finished first (waiting for another window's import that holds
// them), then the marked cases are queued. How many cases were queued.
uint32_t finish_restored_cases();

// Whether the mirror holds a case with that client id; false when it cannot be read.
[[nodiscard]] bool local_case_exists(std::string_view case_client_uuid);
// The client ids of every case in the mirror; empty when it cannot be read.
[[nodiscard]] std::vector<std::string> local_case_ids();
// Whether the mirror holds any case; false when it cannot be opened or read.
[[nodiscard]] bool any_local_case();

}  // namespace cases::backup
