#include "cases/sync/media_hold.hpp"

#include <filesystem>
#include <optional>
#include <vector>

#include "cases/config_folder.hpp"
#include "cases/sync/outbox_files.hpp"
#include "util/logging.hpp"

namespace cases::sync {
namespace {

// Never destroyed: a detached drain thread may ask while the process exits.
util::HeldIds& held_here() {
    static auto* ids = new util::HeldIds;
    return *ids;
}

std::optional<std::filesystem::path> holds_folder() {
    auto config = config_folder();
    if (!config) return std::nullopt;
    return *config / kCaseMediaHoldsDir;
}

}  // namespace

CaseMediaHold::CaseMediaHold(std::string case_client_uuid) {
    const std::string name = record_file_id(case_client_uuid);
    here_ = util::IdHold(held_here(), {std::move(case_client_uuid)});
    const auto folder = holds_folder();
    if (!folder || name.empty()) return;
    auto taken = util::SharedHold::take(*folder, name);
    if (!taken) {
        util::logger("cases::sync")
            .warn("media hold: other windows may send the media of the case early: {}", taken.error());
        return;
    }
    everywhere_ = std::move(*taken);
}

void CaseMediaHold::release() {
    here_.release();
    everywhere_.release();
}

bool case_media_held(std::string_view case_client_uuid) {
    if (held_here().contains(case_client_uuid)) return true;
    const auto folder = holds_folder();
    const std::string name = record_file_id(case_client_uuid);
    return folder && !name.empty() && util::shared_hold_taken(*folder, name);
}

}  // namespace cases::sync
