#pragma once
// The case storage mode now: the one read of it that every decision makes, in every layer,
// whether something goes to the cloud, stays here, or asks the user where to go. The mode is
// shared by every window of the program through settings.json, and the user may choose it in any
// of them at any moment: a decision that read the mode as this window loaded it would go on
// acting on a choice the user has since replaced elsewhere. Outside the settings library and
// the settings window's working copy, nothing reads the field itself.

#include <functional>
#include <optional>

#include "settings/settings.hpp"

namespace settings {

// The storage mode as the user chose it last: in this window, or in another window of the
// program that saved it since this one loaded, saved or last looked at settings.json
// (reload_case_storage_mode: one stat when the file did not change, no wait for a save of this
// window under way). A mode this window chose and has not saved yet stays: its save is on the
// way. When it takes the mode another window saved, the hook set with
// on_case_storage_mode_taken runs first. Any thread.
[[nodiscard]] std::optional<CaseStorageMode> case_storage_mode_now();

// case_storage_mode_now() is LocalOnly: nothing the program makes or changes from now on goes
// to the cloud.
[[nodiscard]] bool local_only_storage_now();

// `hook` runs, on the deciding thread, whenever case_storage_mode_now takes into this window a
// mode another window saved: what follows the mode outside the settings (the toolbar's cloud
// figures) starts over. The program sets it once as it starts; empty: nothing runs.
void on_case_storage_mode_taken(std::function<void()> hook);

// Takes a storage mode this window chose back to `before`, when the mode is still `chosen`: a
// choice that could not be applied is not left for a later save to write.
void take_back_case_storage_mode(CaseStorageMode chosen, std::optional<CaseStorageMode> before);

}  // namespace settings
