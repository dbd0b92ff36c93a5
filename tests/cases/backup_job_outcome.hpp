#pragma once
// A job of the backup worker run to its end as the settings window runs it, and its outcome: the
// last summary or error it sent.

#include <atomic>

#include "cases/backup/backup_job.hpp"
#include "util/channel.hpp"

namespace cases_test {

inline cases::backup::BackupOutcome run_backup_job(const cases::backup::BackupJob& job) {
    namespace bk = cases::backup;
    auto [tx, rx] = util::make_channel<bk::BackupMsg>();
    std::atomic<bool> cancel{false};
    bk::run_backup_job(tx, job, cancel);
    bk::BackupOutcome out = std::unexpected(bk::failed("no outcome"));
    for (auto m = rx.try_recv(); m.has_value(); m = rx.try_recv()) {
        if (const auto* s = std::get_if<bk::BackupSummary>(&*m.value)) out = *s;
        if (const auto* e = std::get_if<bk::BackupError>(&*m.value)) out = std::unexpected(*e);
    }
    return out;
}

}  // namespace cases_test
