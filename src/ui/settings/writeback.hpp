#pragma once
// How the settings window's copies reach the process-wide settings. The window writes back only
// the fields its rows edit, never the whole record: the settings also hold what other threads
// keep there while the window is open (storage figures, announcement and update bookkeeping,
// sort orders, the strip state), and a copy of the whole record would undo those writes.

#include "settings/settings.hpp"

namespace ui::settings_writeback {

// The fields the window shows live while it is open: all those it edits except the video-cache
// cap and the case storage mode, which take effect only when saved. Live apply and cancel
// write these, from `working` and from `snapshot`.
void copy_live_fields(settings::Settings& to, const settings::Settings& from);

// What saving found changed, for the steps that follow the write.
struct SaveChanges {
    bool locale = false;
    bool storage_mode = false;  // a real change of the mode: handed to the storage switch
    bool video_cap = false;
};

// Save and close: the live fields from `working`; the video cap and the storage mode when the
// user changed them in the window, the mode only when it is not a real change (a none in
// `snapshot` counts as CloudSync, so CloudSync chosen over none is stored, LocalOnly is not).
SaveChanges save_fields(settings::Settings& global, const settings::Settings& working,
                        const settings::Settings& snapshot);

}  // namespace ui::settings_writeback
