/*
 * Answers which storage mode applies at this moment: settings.json is looked at again first and
 * the field is read from the store afterwards, so a choice saved by another window counts in the
 * very decision that asks.
 */
#include "settings/storage_mode.hpp"

#include <mutex>
#include <utility>

#include "settings/settings_file.hpp"
#include "settings/store.hpp"

namespace settings {

namespace {

struct TakenHook {
    std::mutex mutex;
    std::function<void()> hook;
};

TakenHook& taken_hook() {
    static auto* h = new TakenHook;  // never destroyed: detached workers decide while the process ends
    return *h;
}

}  // namespace

std::optional<CaseStorageMode> case_storage_mode_now() {
    if (reload_case_storage_mode()) {
        std::function<void()> hook;
        {
            // Only the copy is made under the lock; the hook runs after its release, so it may
            // call on_case_storage_mode_taken itself without deadlocking.
            std::lock_guard lock(taken_hook().mutex);
            hook = taken_hook().hook;
        }
        if (hook) hook();
    }
    return read([](const Settings& s) { return s.case_storage_mode; });
}

bool local_only_storage_now() { return case_storage_mode_now() == CaseStorageMode::LocalOnly; }

void on_case_storage_mode_taken(std::function<void()> hook) {
    std::lock_guard lock(taken_hook().mutex);
    taken_hook().hook = std::move(hook);
}

void take_back_case_storage_mode(CaseStorageMode chosen, std::optional<CaseStorageMode> before) {
    update([&](Settings& s) {
        // Compared and restored in one write section, so no other change slips in between.
        if (s.case_storage_mode == chosen) s.case_storage_mode = before;
    });
}

}  // namespace settings
