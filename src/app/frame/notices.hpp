#pragma once
// Notices that stay on screen: a condition the user must know about that no dialog reports,
// such as cases that cannot be kept past this run, or a recording whose result could not be
// saved. Each is a message id with its "error" argument, resolved when it is drawn.

#include <string>
#include <vector>

namespace app {

struct PersistentNotice {
    std::string message_id;
    std::string error;      // the message's "error" argument
    bool closable = true;   // false: shown for the whole run, the condition does not go away
    friend bool operator==(const PersistentNotice&, const PersistentNotice&) = default;
};

struct NoticeState {
    std::vector<PersistentNotice> persistent;  // in the order they arose
    // The status line said once in this run that no cloud account is set up.
    bool no_account_told = false;
};

}  // namespace app
