#pragma once
// Notification of network changes: a link going up or down, an address added or removed. The
// Linux backend listens on an rtnetlink socket on a thread of its own.

#include <functional>
#include <memory>

#include "util/result.hpp"

namespace platform {

// A running watch; destroying it stops its thread and waits for it.
class NetworkChangeWatch {
public:
    virtual ~NetworkChangeWatch() = default;
};

// Starts watching the network of the calling thread's network namespace. `on_change` runs on
// the watch's thread "network-change", once for each batch of change messages that arrive
// together; it should return quickly. An exception from it is logged and the watch goes on.
[[nodiscard]] util::Result<std::unique_ptr<NetworkChangeWatch>> watch_network_changes(
    std::function<void()> on_change);

}  // namespace platform
