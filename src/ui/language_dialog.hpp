#pragma once
// The first-start language dialog: the user picks the interface language among four; a pick
// switches the interface at once, and confirming stores it in the settings file, after which the
// dialog never comes back. Until the user confirms, the pick lives only in the dialog and in the
// message lookup: nothing of it reaches the settings, so no save made meanwhile (by a worker, for
// instance) writes an unconfirmed language.

#include <array>
#include <string>
#include <string_view>

#include "settings/settings.hpp"
#include "ui/widgets/dialog_keys.hpp"

namespace ui {

struct LanguageDialogState {
    std::string selected;  // settings tag of the chosen language, or empty
    bool open = false;
    bool finished = false;  // confirmed; the dialog is not shown again in this run
};

struct LanguageEntry {
    std::string_view tag;
    std::string_view label;  // the same in every language
};

namespace language_dialog {

// In display order.
inline constexpr std::array<LanguageEntry, 4> kLanguages{{
    {"en", "English"},
    {"pt_BR", "Português - Brasil"},
    {"es", "Español"},
    {"it", "Italiano"},
}};

// The label of a tag, or empty for any other text.
[[nodiscard]] std::string_view label_of(std::string_view tag);

// The state when the application starts. When the settings ask for a language, the dialog opens
// with `detected` (a settings tag from the user's locale, or empty) selected, and a detected
// language becomes the interface language at once; otherwise it stays closed with the configured
// locale selected.
[[nodiscard]] LanguageDialogState open_at_start(const settings::Settings& s, std::string_view detected);

// A click on an entry: it becomes the selection and the interface language.
void choose(LanguageDialogState& d, std::string_view tag);

// Stores the selection as the locale, stops asking at start, saves the settings file and
// finishes the dialog.
void confirm(LanguageDialogState& d);

// Whether the host shows the dialog in this frame.
[[nodiscard]] inline bool showing(const LanguageDialogState& d) { return d.open && !d.finished; }

// One frame of the dialog in the current window. Escape, Enter and the close button confirm a
// selection; with nothing selected they are ignored and the dialog stays.
void show(LanguageDialogState& d, const DialogKeys& keys);

}  // namespace language_dialog

}  // namespace ui
