#pragma once
// The settings window's state, kept by the App for the life of the program. The rows edit
// `working`, a full copy of the settings; in every frame the window pushes the fields the user
// changed to the process-wide settings (live preview, `live`) and puts them back when it is
// cancelled. Saving writes settings.json.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <imgui.h>

#include "cases/backup/backup_job.hpp"
#include "cases/backup/import.hpp"
#include "resources/texture.hpp"
#include "settings/settings.hpp"
#include "ui/settings/logo_loader.hpp"
#include "ui/settings/media_cache.hpp"
#include "ui/settings/writeback.hpp"
#include "util/background_job.hpp"

namespace platform {
class FileDialog;
}

namespace ui {

enum class SettingsSection : uint8_t { General = 0, Appearance = 1, Recording = 2, Data = 3, Advanced = 4 };

// A package chosen in a file dialog: where to export, or what to import and whether the mirror
// holds cases already (asked on the dialog's worker, never on the UI thread).
struct BackupFileChoice {
    bool is_import = false;
    std::filesystem::path path;
    bool local_cases = false;
};

// What the window works through; the App binds the program's, tests their fakes.
struct SettingsServices {
    std::shared_ptr<platform::FileDialog> file_dialog;
    std::shared_ptr<MediaCacheStore> media_cache = no_media_cache();
    // Media ids of the case open in this window; freeing space never removes them.
    std::function<MediaIds()> open_case_media;
    // Texture creation from straight RGBA on the UI thread (resources::upload_texture).
    std::function<std::optional<resources::TextureHandle>(std::string name, const resources::RgbaImage&)> upload_texture;
    // The body of the backup worker thread, and whether the mirror holds any case.
    std::function<void(const cases::backup::BackupSender&, const cases::backup::BackupJob&, const std::atomic<bool>&)>
        backup_worker = cases::backup::run_backup_job;
    std::function<bool()> has_local_cases = cases::backup::any_local_case;
};

// The company-logo preview shown in the Appearance section: a texture made from a reduced copy
// of the picture, with the picture's own size in pixels (which sets the size it is shown at).
struct LogoPreview {
    resources::TextureHandle texture;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct SettingsDialogState {
    bool open = false;
    settings::Settings working;
    settings::Settings snapshot;  // the settings as the window found them when it opened
    settings_writeback::LiveEdits live;
    SettingsSection section = SettingsSection::General;
    uint8_t refit_frames = 0;  // frames until the window fits its content; 0 = none pending
    ImVec2 fitted_size{789.0f, 340.0f};  // the window never fits itself smaller than this
    std::string applied_locale;          // the language this window last made current
    uint8_t last_storage_mode = 0;       // the storage mode the Data section showed last frame
    std::optional<std::string> cache_message;  // outcome of the free-space action

    // Company logo: the preview, the logo text it was made from (or last failed to be made
    // from), and the jobs that read a chosen file and decode a stored logo off the UI thread.
    std::optional<LogoPreview> logo_preview;
    std::optional<std::string> logo_preview_source;
    std::optional<util::BackgroundJob<util::Result<LogoChoice>>> logo_load_job;
    uint64_t logo_load_opening = 0;  // the opening the load job belongs to
    std::optional<util::BackgroundJob<util::Result<LoadedLogo>>> logo_preview_job;
    std::optional<std::string> logo_preview_request;  // the text the preview job decodes
    std::optional<std::string> logo_message;  // why the last chosen picture was refused
    // The free-space action while it runs.
    std::optional<util::BackgroundJob<util::Result<FreeSpaceOutcome>>> free_space_job;
    // Counts openings, so a job started in an earlier opening hands in nothing.
    uint64_t opening = 0;

    bool debug_mode = false;             // started with --debug: the save row offers fine-tuning
    bool fine_tuning_requested = false;  // taken by the App after the window is drawn
    std::optional<settings::CaseStorageMode> pending_storage_mode;  // taken by the App likewise

    // Backup actions: the export warning, the merge-or-replace choice, the replace confirmation,
    // the import to start (path, replace), the file dialog on its worker, the running job with
    // its cancel flag and last progress, and the outcome shown until the user closes it.
    bool export_confirm_open = false;
    std::optional<std::filesystem::path> import_choice;
    std::optional<std::filesystem::path> replace_confirm;
    std::optional<std::pair<std::filesystem::path, bool>> pending_import;
    std::optional<util::BackgroundJob<util::Result<std::optional<BackupFileChoice>>>> backup_dialog_job;
    uint64_t backup_dialog_opening = 0;  // the opening the file dialog was asked from
    std::optional<util::Receiver<cases::backup::BackupMsg>> backup_job;
    std::shared_ptr<std::atomic<bool>> backup_cancel;
    uint32_t backup_done = 0;
    uint32_t backup_total = 0;
    bool backup_canceling = false;
    bool backup_is_import = false;
    bool backup_focus_pending = false;  // the progress window takes the keyboard when it shows
    std::optional<std::string> backup_message;
    // The message has been drawn in an earlier frame: only then do Escape and Enter close it, so
    // a key pressed in the frame it arrives does not dismiss it unseen.
    bool backup_message_shown = false;

    SettingsServices services;
};

namespace settings_dialog {

inline const ImVec2 kInitialSize{789.0f, 340.0f};

// The main toolbar's settings button: the window opens on General with copies of the current
// settings, fitted three frames later; messages and prompts of an earlier opening are gone.
void open(SettingsDialogState& d);

// Makes `tag` the interface language when it differs from the one this window applied last.
void apply_locale(SettingsDialogState& d, const std::string& tag);

}  // namespace settings_dialog

}  // namespace ui
