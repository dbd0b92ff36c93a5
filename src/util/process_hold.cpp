/*
 * Counts holds per id in a shared registry under its mutex. Construction adds one for each listed
 * id and release() takes it back, erasing entries that reach zero, so contains() only has to look
 * for presence.
 */
#include "util/process_hold.hpp"

#include <utility>

namespace util {

bool ProcessHolds::contains(std::string_view id) const {
    std::lock_guard lock(mutex_);
    return counts_.find(id) != counts_.end();
}

ProcessHold::ProcessHold(ProcessHolds& registry, std::vector<std::string> ids)
    : registry_(&registry), ids_(std::move(ids)) {
    std::lock_guard lock(registry_->mutex_);
    // A new id starts from 0. An id listed twice counts twice and is released twice.
    for (const std::string& id : ids_) ++registry_->counts_[id];
}

// The count moves along unchanged; the null registry left in o makes its destructor do nothing.
ProcessHold::ProcessHold(ProcessHold&& o) noexcept
    : registry_(std::exchange(o.registry_, nullptr)), ids_(std::exchange(o.ids_, {})) {}

ProcessHold& ProcessHold::operator=(ProcessHold&& o) noexcept {
    if (this != &o) {
        // The ids held so far must be given back before they are overwritten, or they would stay
        // held.
        release();
        registry_ = std::exchange(o.registry_, nullptr);
        ids_ = std::exchange(o.ids_, {});
    }
    return *this;
}

void ProcessHold::release() {
    if (registry_ == nullptr) return;
    {
        std::lock_guard lock(registry_->mutex_);
        for (const std::string& id : ids_) {
            const auto it = registry_->counts_.find(id);
            if (it != registry_->counts_.end() && --it->second == 0) registry_->counts_.erase(it);
        }
    }
    registry_ = nullptr;
    ids_.clear();
}

}  // namespace util
