/*
 * Takes one listing of the outbox and the marks as a first sieve, looks closer at each case
 * neither shows, and reads the deliveries last.
 */
#include "cases/sync/case_reach.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include "cases/sync/case_in_flight.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/media_hold.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/restore_queue.hpp"

namespace cases::sync {

namespace fs = std::filesystem;

std::optional<CaseReach> case_reach(const std::unordered_set<std::string>& cases) {
    CaseReach out;
    if (cases.empty()) return out;
    // One listing of the queue for all: after a large restore the cases are many, and most are
    // queued.
    std::unordered_set<std::string> queued_files;
    if (auto dir = case_outbox_dir()) {
        std::error_code ec;
        for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
            queued_files.insert(it->path().filename().string());
        }
        // An error also ends the loop, and a listing cut short would make a queued case look gone.
        if (ec) return std::nullopt;
    }
    const std::vector<std::string> marked_list = cases_marked_to_queue();
    const std::unordered_set<std::string> marked(marked_list.begin(), marked_list.end());
    for (const std::string& c : cases) {
        const bool listed = queued_files.contains(record_file_id(c) + ".json");
        // The listing is older than the look at the hold: a save that queued its payload and let
        // go in between shows in neither, so the queue is asked again after the hold.
        if (listed || marked.contains(c) || case_media_held_in_any_window(c) || has_queued_case(c) ||
            case_upload_in_flight_in_process(c)) {
            out.on_its_way.insert(c);
        }
    }
    // Asked for the whole set, so a case can stand in both.
    for (auto& [c, id] : delivered_external_ids(cases)) out.delivered.insert(c);
    return out;
}

}  // namespace cases::sync
