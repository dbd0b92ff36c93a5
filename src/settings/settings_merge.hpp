#pragma once
// How a save of one window meets the saves of the others: each window writes the fields it
// changed over the file as it stands, so that a record it holds from earlier never writes another
// window's newer choice back to the old value.

#include "settings/settings.hpp"
#include "settings/settings_json.hpp"

namespace settings {

// The record a save writes over `file`: for each field, `mine` where it differs from `base` (the
// record as this process last loaded, saved or merged it), the file's value elsewhere. Without a
// base every field counts as changed here. A field the file does not name keeps `mine`: a file
// written by an earlier release has no value for it.
[[nodiscard]] Settings merge_over_file(const Settings& mine, const Settings* base, const ReadRecord& file);

// Takes the fields of `saved` into `current` where `current` still holds what `snapshot` held,
// so a change made in the store while the save ran stays for the next save.
void bring_up_to(Settings& current, const Settings& snapshot, const Settings& saved);

}  // namespace settings
