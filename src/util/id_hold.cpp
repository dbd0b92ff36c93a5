/*
 * Counts the outstanding holds on each id, so an id stays contained until its last hold is
 * released. Holds change the registry's map under its mutex and keep a bare pointer to it, so the
 * registry has to outlive them.
 */
#include "util/id_hold.hpp"

#include <utility>

namespace util {

bool HeldIds::contains(std::string_view id) const {
    std::lock_guard lock(mutex_);
    return counts_.find(id) != counts_.end();
}

IdHold::IdHold(HeldIds& registry, std::vector<std::string> ids) : registry_(&registry), ids_(std::move(ids)) {
    std::lock_guard lock(registry_->mutex_);
    for (const std::string& id : ids_) ++registry_->counts_[id];
}

// The source is left with a null registry, which makes its release() do nothing.
IdHold::IdHold(IdHold&& o) noexcept
    : registry_(std::exchange(o.registry_, nullptr)), ids_(std::exchange(o.ids_, {})) {}

IdHold& IdHold::operator=(IdHold&& o) noexcept {
    if (this != &o) {
        release();
        registry_ = std::exchange(o.registry_, nullptr);
        ids_ = std::exchange(o.ids_, {});
    }
    return *this;
}

void IdHold::release() {
    if (registry_ == nullptr) return;
    {
        std::lock_guard lock(registry_->mutex_);
        // An id listed twice was counted twice, and is subtracted twice here.
        for (const std::string& id : ids_) {
            const auto it = registry_->counts_.find(id);
            if (it != registry_->counts_.end() && --it->second == 0) registry_->counts_.erase(it);
        }
    }
    registry_ = nullptr;
    ids_.clear();
}

}  // namespace util
