#pragma once
// Writing every case of the mirror, with the bytes of the media found on this computer, into a
// backup package. The archive is written in the target's folder without a name (or, where the
// filesystem cannot hold such a file, as "<target>.part"), synced, and given the target's name
// only when complete and only if that name then holds it (platform/pending_file.hpp). A
// cancelled, failed or killed export leaves the target as it was and nothing of its own behind
// (a killed one leaves the ".part" where the file could not be unnamed).
// Each case carries its vehicle, and its problem's label and status, as the mirror's rows hold
// them now (mirror/edited_case.hpp), and what its version was to the cloud (upload_states.hpp).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cases/backup/backup_job.hpp"
#include "cases/backup/zip_writer.hpp"
#include "cases/crypto/seal_stream.hpp"
#include "cases/model/case_detail.hpp"
#include "cases/sync/upload_state.hpp"

namespace cases::backup {

// One media item opened for reading, with the content type its store recorded for it.
struct StoredMedia {
    crypto::SealedFileReader reader;
    std::string content_type;
};

struct ExportSources {
    // A capture's media item opened: from the media cache, then the media outbox; nothing when
    // in neither. A media id is made for one capture of one case, so an item a store holds under
    // the id for another case, or for another capture of the case, is not this one's (the later
    // of two records that named one id): it is nothing here.
    std::function<std::optional<StoredMedia>(const MediaMeta& item)> open_media;
    // Unix time in nanoseconds.
    std::function<int64_t()> now_ns;
    // Once the export has reported (may be empty): the cache records of the items it read get
    // today as their day of use, in batches with one sync each, after the report rather than
    // before it, as a package of many thousand items would otherwise wait on as many renames.
    std::function<void()> done;
    // Called with the staging path once the finished package holds that name, right before it
    // takes the target's (may be empty): lets a test act as another user of the folder.
    std::function<void(const std::filesystem::path& staging)> staged;
};

// The program's sources.
[[nodiscard]] ExportSources system_export_sources();

// The cases of an export, never all in memory at once: a small key per case, and its record read
// again by that key each time it is needed (the media entries, then the document).
struct ExportCases {
    struct Key {
        CaseOrderKey order;
        int64_t row = 0;
        uint32_t media = 0;  // its media items
    };
    std::vector<Key> keys;
    // The record of a key's row, or nothing when it no longer reads.
    std::function<std::optional<CaseDetail>(int64_t row)> load;
    // Rows that could not be read or decoded: left out of the package.
    uint32_t unreadable = 0;
    // What the package says of a case's upload (upload_states.hpp), its server id filled in when
    // the record lacks one this computer knows; may be empty (nothing said).
    std::function<std::optional<sync::UploadState>(CaseDetail& c)> upload;
};

// Writes the package into `zip` (then finishes and flushes it): sorts the cases, sends progress
// (the cases count as done at once, then one step per media item, each before the item is
// read), checks `cancel` before each media item. Each item is opened and written a piece at a
// time; one that cannot be opened or read to its end, or that its store holds for another case
// or capture (the later of two records that named one media id), counts as missing. The
// document is deflated as it is written, case by case.
[[nodiscard]] BackupOutcome export_backup(ZipWriter& zip, ExportCases cases, const std::atomic<bool>& cancel,
                                          const BackupSender& tx, const ExportSources& sources);

// The whole export to `target`: the unnamed file, the mirror's cases, export_backup, sync, naming.
[[nodiscard]] BackupOutcome export_to_file(const std::filesystem::path& target, const std::atomic<bool>& cancel,
                                           const BackupSender& tx, const ExportSources& sources);

}  // namespace cases::backup
