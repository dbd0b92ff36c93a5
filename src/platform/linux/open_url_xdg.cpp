/*
 * Passes the URL to xdg-open as one argument, without a shell. A detached thread starts the child
 * and reaps it, so the caller need not wait and no zombie is left.
 */
#include "platform/open_url.hpp"

#include <thread>

#include "platform/process.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"

namespace platform {

void open_url(std::string url) {
    std::thread t = util::spawn_named("open-url", [url = std::move(url)] {
        auto child = spawn({.argv = {"xdg-open", url}});
        if (!child) {
            util::logger("platform").warn("open link: {}", child.error());
            return;
        }
        if (auto status = reap(*child); !status) util::logger("platform").warn("open link: {}", status.error());
    });
    if (t.joinable()) t.detach();
}

}  // namespace platform
