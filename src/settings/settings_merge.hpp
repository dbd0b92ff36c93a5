#pragma once
// How a save of one window meets the saves of the others: each window writes the fields it
// changed over the file as it stands, so that a record it holds from earlier never writes another
// window's newer choice back to the old value. A window that started over a file it did not
// accept holds values no one chose; the file lists those fields (kNotChosenKey), and the other
// windows keep their own values for them.

#include "settings/settings.hpp"
#include "settings/settings_json.hpp"

namespace settings {

// A record as a window last loaded, saved or merged it, with the fields of it that hold no one's
// choice.
struct HeldRecord {
    Settings record;
    FieldKeys not_chosen;
};

// The fields of `base` that hold no one's choice and that `mine` still holds as `base` does: a
// field this process set since is its choice. None without a base.
[[nodiscard]] FieldKeys still_not_chosen(const Settings& mine, const HeldRecord* base);

// The record a save writes over `file`: for each field, `mine` where it differs from `base` (the
// record as this process last loaded, saved or merged it), the file's value where the file holds
// a choice for it (ReadRecord::names), `mine` elsewhere: a file written by an earlier release has
// no value for a newer field, and a value no one chose is not taken over this window's. Without a
// base every field counts as changed here. The fields of the result that hold no one's choice are
// those of `mine` still not chosen that the file did not give.
[[nodiscard]] HeldRecord merge_over_file(const Settings& mine, const HeldRecord* base, const ReadRecord& file);

// Takes the fields of `saved` into `current` where `current` still holds what `snapshot` held,
// so a change made in the store while the save ran stays for the next save.
void bring_up_to(Settings& current, const Settings& snapshot, const Settings& saved);

}  // namespace settings
