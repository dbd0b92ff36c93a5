#include "app/cases/storage_mode_now.hpp"

#include "settings/settings_file.hpp"
#include "settings/store.hpp"

namespace app {

bool local_only_storage() {
    (void)settings::reload_case_storage_mode();
    return settings::read(
        [](const settings::Settings& s) { return s.case_storage_mode == settings::CaseStorageMode::LocalOnly; });
}

}  // namespace app
