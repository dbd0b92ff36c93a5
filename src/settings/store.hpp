#pragma once
// The settings store: one Settings value behind a writer-preferring read-write lock. Readers
// take a copy; a change is a short write section (update) followed, where it must persist, by
// save_settings() on the same thread once the lock is released.
//
// The lock carries a broken mark: an exception that escapes a write section leaves the record
// possibly half-assigned, so the store is marked broken and every later access ends the
// program through util::fatal_error.

#include <atomic>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <utility>

#include "settings/settings.hpp"
#include "util/fatal_error.hpp"
#include "util/rw_lock.hpp"

namespace settings {

class SettingsStore {
public:
    SettingsStore() = default;
    explicit SettingsStore(Settings initial) : value_(std::move(initial)) {}
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Runs `fn(const Settings&)` under the read lock and returns its result by value: for
    // callers that need one field and should not copy the whole record (the logo may be large).
    template <class Fn>
    auto read(Fn&& fn) const {
        std::shared_lock lock(lock_);
        check_not_broken();
        return std::forward<Fn>(fn)(std::as_const(value_));
    }

    // Runs `fn(Settings&)` under the write lock. `fn` should only assign fields. An exception
    // from `fn` marks the store broken and is passed on.
    template <class Fn>
    auto update(Fn&& fn) {
        std::unique_lock lock(lock_);
        check_not_broken();
        try {
            return std::forward<Fn>(fn)(value_);
        } catch (...) {
            broken_.store(true);
            throw;
        }
    }

    // A deep copy of the current record.
    [[nodiscard]] Settings get() const {
        return read([](const Settings& s) { return s; });
    }

    // Replaces the whole record in one write section (loading the file).
    void replace(Settings s) {
        update([&](Settings& v) { v = std::move(s); });
    }

    [[nodiscard]] bool broken() const { return broken_.load(); }
    // Writers waiting for the lock (for tests).
    [[nodiscard]] size_t waiting_writers() const { return lock_.waiting_writers(); }

private:
    void check_not_broken() const {
        if (broken_.load()) util::fatal_error("settings store broken by a failure inside a settings change");
    }

    mutable util::RwLock lock_;
    std::atomic<bool> broken_{false};
    Settings value_;
};

// The process-wide store, created with Settings::defaults() on first use (thread-safe).
[[nodiscard]] SettingsStore& store();

// Shorthands on the process-wide store.
[[nodiscard]] inline Settings get() { return store().get(); }

template <class Fn>
auto read(Fn&& fn) {
    return store().read(std::forward<Fn>(fn));
}

template <class Fn>
auto update(Fn&& fn) {
    return store().update(std::forward<Fn>(fn));
}

}  // namespace settings
