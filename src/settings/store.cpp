#include "settings/store.hpp"

namespace settings {

SettingsStore& store() {
    static SettingsStore instance;  // one-time creation, safe against concurrent first use
    return instance;
}

}  // namespace settings
