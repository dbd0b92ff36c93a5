#include "app/cases/storage_mode_now.hpp"

#include "cases/sync/outbox_scan.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"

namespace app {

bool take_saved_storage_mode() {
    if (!settings::reload_case_storage_mode()) return false;
    // Whether cloud storage lacks an account to send with depends on the mode.
    cases::sync::start_outbox_scan();
    return true;
}

bool local_only_storage() {
    (void)take_saved_storage_mode();
    return settings::read(
        [](const settings::Settings& s) { return s.case_storage_mode == settings::CaseStorageMode::LocalOnly; });
}

}  // namespace app
