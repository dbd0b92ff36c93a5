#pragma once
// How the settings window's edits reach the process-wide settings. The window writes only the
// fields the user changed in it, never the whole record nor a field it merely holds a copy of:
// while it is open the settings also take what other threads keep there (storage figures,
// announcement and update bookkeeping, sort orders, the strip state) and what another window of
// the program saved (taken in by this process's next save). Writing its open-time copy of such a
// field back would make the old value this window's change, and the next save would write it
// over the newer choice.

#include <bitset>
#include <cstddef>

#include "settings/settings.hpp"

namespace ui::settings_writeback {

// The fields the window shows live while it is open: all those it edits except the video-cache
// cap and the case storage mode, which take effect only when saved.
inline constexpr std::size_t kLiveFieldCount = 18;

// What the window has written into the process-wide settings since it opened.
struct LiveEdits {
    // The live fields as the window last wrote them; at opening, as the window found them.
    settings::Settings applied;
    // Each changed field as the settings held it just before the window first wrote it.
    settings::Settings replaced;
    std::bitset<kLiveFieldCount> changed;
};

// The edits of an opening that found `opened` and has written nothing yet.
[[nodiscard]] LiveEdits no_edits(const settings::Settings& opened);

// Live apply: each live field whose `working` value differs from what the window last wrote
// goes into `global` and is remembered as changed. The others are left alone, whatever `global`
// holds now. Assigns nothing when nothing was edited, so it can run in every frame (the logo text
// may be megabytes).
void apply_live(settings::Settings& global, const settings::Settings& working, LiveEdits& edits);

// Cancel: each field the window changed gets back the value it replaced, unless something else
// wrote the field since (then that value is not the window's to undo).
void undo_live(settings::Settings& global, const LiveEdits& edits);

// What saving found changed, for the steps that follow the write.
struct SaveChanges {
    bool locale = false;
    bool storage_mode = false;  // a real change of the mode: handed to the storage switch
    bool video_cap = false;
};

// Save and close: the live fields as apply_live writes them; the video cap and the storage mode
// when the user changed them in the window, the mode only when it is not a real change (a none
// in `snapshot` counts as CloudSync, so CloudSync chosen over none is stored, LocalOnly is not).
SaveChanges save_fields(settings::Settings& global, const settings::Settings& working,
                        const settings::Settings& snapshot, LiveEdits& edits);

}  // namespace ui::settings_writeback
