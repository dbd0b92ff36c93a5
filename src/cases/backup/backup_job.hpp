#pragma once
// What the backup worker is asked to do and what it reports: any number of progress messages,
// then exactly one outcome (a summary of counts, or an error).

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>

#include "util/channel.hpp"

namespace cases::backup {

enum class ImportMode : uint8_t { Merge = 0, Replace = 1 };

struct BackupJob {
    enum class Kind : uint8_t { Export, Import };
    Kind kind = Kind::Export;
    std::filesystem::path path;
    ImportMode mode = ImportMode::Merge;

    [[nodiscard]] static BackupJob export_to(std::filesystem::path p) { return {Kind::Export, std::move(p)}; }
    [[nodiscard]] static BackupJob import_from(std::filesystem::path p, ImportMode m) {
        return {Kind::Import, std::move(p), m};
    }
};

// Counts of one finished job. An export fills cases, media, media_problems (media left out
// because their bytes were nowhere on this computer) and cases_failed (mirror rows that could not
// be read and were left out); an import fills all seven.
struct BackupSummary {
    uint32_t cases = 0;
    uint32_t media = 0;
    uint32_t media_problems = 0;
    uint32_t skipped = 0;
    uint32_t cases_failed = 0;
    uint32_t queued_upload = 0;  // restored cases that go to the cloud unless it holds them already
    // Import: distinct package cases left out because an id of theirs (case, capture or media)
    // is empty, holds a control character or is too long; such a case could never sync.
    uint32_t ids_refused = 0;

    friend bool operator==(const BackupSummary&, const BackupSummary&) = default;
};

struct BackupError {
    enum class Kind : uint8_t { Canceled, CanceledAfterWipe, ReplacePendingSync, NotAPackage, TooNew, Failed };
    Kind kind = Kind::Failed;
    std::string text;  // for Failed: the failing step and its cause (logged, not shown)

    friend bool operator==(const BackupError&, const BackupError&) = default;
};

struct BackupProgress {
    uint32_t done = 0;
    uint32_t total = 0;

    friend bool operator==(const BackupProgress&, const BackupProgress&) = default;
};

using BackupOutcome = std::expected<BackupSummary, BackupError>;
// In tag order: Done, Failed, Progress.
using BackupMsg = std::variant<BackupSummary, BackupError, BackupProgress>;
using BackupSender = util::Sender<BackupMsg>;

[[nodiscard]] inline BackupError failed(std::string text) { return {BackupError::Kind::Failed, std::move(text)}; }

// The worker's body: runs the job, sends its outcome as the last message, asks for a repaint;
// then, for an import, deletes the files of the cache entries it replaced and queues the
// restored cases still marked to go to the cloud (the ones its summary counts as going there).
void run_backup_job(const BackupSender& tx, const BackupJob& job, const std::atomic<bool>& cancel);

}  // namespace cases::backup
