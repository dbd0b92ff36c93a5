// Where the case handlers' answers meet the case browser: its rows, its reload of the opened
// vehicle and its notice, and the search text its vehicle list is filtered by.

#include "app/app.hpp"

namespace app {

void App::browser_follow_up(BrowserFollowUp follow_up, double) {
    // The browser has no view in this window yet: its notice goes to the status line.
    if (follow_up.notice) canvas.status_hint = *follow_up.notice;
}

std::string App::browser_search() const { return {}; }

}  // namespace app
