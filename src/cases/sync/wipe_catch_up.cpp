/*
 * Tells whether case uploads are still running, lets a caller wait for them, and finds local cases
 * that were sent without an answer. uploads_under_way looks at the media holds and then at the
 * listings in the unanswered folder, and wait_for_uploads repeats that look until it finds nothing
 * or the time is up.
 */
#include "cases/sync/wipe_catch_up.hpp"

#include <filesystem>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "cases/config_folder.hpp"
#include "cases/sync/media_hold.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/outbox_owner.hpp"
#include "cases/sync/unanswered_batch.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "util/cross_process_hold.hpp"

namespace cases::sync {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kLookEvery{50};

bool pass_listed() {
    const auto dir = outbox_dir(kUnansweredDir);
    if (!dir) return false;
    std::error_code ec;
    for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == kListingExtension) return true;
    }
    return false;
}

bool save_holds_a_case() {
    const auto config = config_folder();
    if (!config) return false;
    const fs::path folder = *config / kCaseMediaHoldsDir;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A file in the folder is not enough: its hold must be taken at this moment.
        if (util::cross_process_hold_taken(folder, it->path().filename().string())) return true;
    }
    return false;
}

}  // namespace

bool uploads_under_way() {
    if (save_holds_a_case()) return true;
    // Only the owner of the outboxes adopts, and before the listings are looked at.
    if (owns_outboxes()) adopt_left_batches();
    return pass_listed();
}

bool wait_for_uploads(std::chrono::steady_clock::time_point until) {
    for (;;) {
        if (!uploads_under_way()) return true;
        // Tested after the look, so a deadline already past still gets one check.
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(kLookEvery);
    }
}

std::vector<std::string> local_cases_sent_unanswered(mirror::MirrorConnection& c) {
    std::vector<std::string> out;
    const std::unordered_set<std::string> records = unanswered_record_ids();
    if (records.empty()) return out;
    auto st = mirror::Statement::prepare(
        c, "SELECT case_client_uuid FROM case_details WHERE external_id IS NULL OR external_id = ''");
    if (!st) return out;
    for (;;) {
        auto row = st->step();
        if (!row || !*row) break;
        auto uuid = st->text(0);
        // The records are known by file id, so the uuid is converted before the lookup.
        if (uuid && !uuid->empty() && records.contains(record_file_id(*uuid))) out.push_back(std::move(*uuid));
    }
    return out;
}

}  // namespace cases::sync
