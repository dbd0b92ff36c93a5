#pragma once
// The App's dialog group: one state per dialog, each with its open flag.

namespace app {

struct AboutDialogState {
    bool open = false;
};

struct DialogStates {
    AboutDialogState about;
};

}  // namespace app
