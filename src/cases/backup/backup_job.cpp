#include "cases/backup/backup_job.hpp"

#include "cases/backup/export.hpp"
#include "cases/backup/import.hpp"
#include "cases/backup/staged_media.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"

namespace cases::backup {

void run_backup_job(const BackupSender& tx, const BackupJob& job, const std::atomic<bool>& cancel) {
    const ExportSources sources = system_export_sources();
    BackupOutcome outcome = job.kind == BackupJob::Kind::Export ? export_to_file(job.path, cancel, tx, sources)
                                                                : import_backup(job.path, job.mode, cancel, tx);
    if (!outcome) {
        if (outcome.error().kind == BackupError::Kind::Failed) {
            util::logger("cases::backup").warn("backup failed: {}", outcome.error().text);
        }
        (void)tx.send(BackupMsg(std::in_place_index<1>, outcome.error()));
        util::request_repaint();
        return;
    }
    (void)tx.send(BackupMsg(std::in_place_index<0>, *outcome));
    util::request_repaint();
    if (job.kind == BackupJob::Kind::Export) {
        if (sources.done) sources.done();
        return;
    }
    // Once the import has reported: the files of the cache entries it replaced are deleted, and
    // the restored cases still marked to queue (this import's, or those of one killed before)
    // go out through the drains.
    resume_staged_media();
    send_restored_cases();
}

}  // namespace cases::backup
