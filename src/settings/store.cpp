#include "settings/store.hpp"

namespace settings {

SettingsStore& store() {
    // One-time creation, safe against concurrent first use. Never destroyed: detached workers
    // (drains, outbox counts) may still read the settings while the process exits.
    static auto* instance = new SettingsStore;
    return *instance;
}

}  // namespace settings
