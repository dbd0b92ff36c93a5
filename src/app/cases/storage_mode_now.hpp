#pragma once
// The case storage mode as the user chose it last: in this window, or in another window of the
// program that saved it since this one loaded or last looked at the settings file. Every decision
// whether something the user makes now goes to the cloud reads the mode here, at that moment, so
// that a window left open in one mode does not go on acting on it after the user chose the other
// elsewhere.

namespace app {

// Takes into this window's settings the storage mode another window saved since this one last
// looked (one stat of the file when it did not change; a mode this window chose and has not
// saved yet stays), and when the mode changed, has the toolbar's cloud figures follow it.
// Whether the mode changed. Any thread.
bool take_saved_storage_mode();

// take_saved_storage_mode, then whether the mode is local-only: nothing the user makes from now
// on goes to the cloud. One save asks once and keeps the answer for all it stores.
[[nodiscard]] bool local_only_storage();

}  // namespace app
