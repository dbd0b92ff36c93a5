#pragma once
// settings.json in the configuration folder: loading it into the store at start and saving
// the store's changes whenever one must persist.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "settings/settings.hpp"
#include "util/result.hpp"

namespace settings {

// The largest company logo file the settings keep (Base64 inside the file), and from it the
// largest settings text parsed: the logo's Base64 text plus room for everything else. A larger
// file is read without its logo, and refused when even that is over the limit; a file above
// kMaxSettingsFileReadBytes is refused unread. Saves keep to the same limit.
inline constexpr std::uint64_t kMaxLogoFileBytes = 8ull << 20;
inline constexpr std::uint64_t kMaxSettingsFileBytes = (kMaxLogoFileBytes + 2) / 3 * 4 + (1ull << 20);
inline constexpr std::uint64_t kMaxSettingsFileReadBytes = 256ull << 20;

// The program's configuration folder (platform::config_dir); nothing when the user's folders
// cannot be determined. Looked up on every call.
[[nodiscard]] std::optional<std::filesystem::path> config_dir();

// Reads and parses one settings file (all or nothing, a logo left out as above).
[[nodiscard]] util::Result<Settings> read_settings_file(const std::filesystem::path& path);

// Replaces the store's record with the file's when the whole file is accepted; otherwise (no
// folder, no file, unreadable, rejected) leaves the store as it is. A file that could not be read
// (or its existence not established) holds settings this run never saw: the saves of this run
// leave it as it is. A file that was read and not accepted is written over by the next save; the
// values this run holds then are no one's choice, and the file says so of those not changed
// since, so that another window keeps its own (settings_merge.hpp).
void load_settings();

// Writes the store's changes to settings.json over the file as it stands: the fields this process
// changed since it last loaded or saved the file go in with the store's values, the others keep
// the file's (another window may have saved them since; settings_merge.hpp), and the store takes
// those, except where it changed again meanwhile. No file, or one that is not accepted, gets the
// store's record whole; one that is there and cannot be read is left as it is. Folder created 0700
// when missing, the text written to a temporary file beside it (0600), flushed to disk and renamed
// over the file. Saves are serialised within the process (the snapshot is taken inside, so the
// newest record is written last) and across processes (lock on the folder, held from the read to
// the rename). A record over the size limit is written without its logo, and not at all when even
// that is over it. A failure is logged, not reported.
void save_settings();

// Takes the case storage mode of settings.json into the store when the file is not the one this
// process last loaded, saved or looked at: another window of the program saved it since. A mode
// this process changed and has not saved yet stays: its save writes it. A look at an unchanged
// file costs one stat and never waits for a save of this process under way; a file that cannot
// be read, or that holds no mode, leaves the store as it is. The file counts as looked at only
// once it was read whole and the store holds what it says: after a read that failed, the next
// call reads it again, and a call that finds the file looked at reads the store after the look
// that took it. Nothing is
// saved. Whether the store's mode changed. Decisions call it through case_storage_mode_now
// (storage_mode.hpp).
bool reload_case_storage_mode();

// save_settings on the worker "settings-save", returning at once: how the UI thread saves.
// The snapshot is taken when the worker runs, so it holds every change made before the call.
// `before`, when given, runs on that worker first: file work that must be done before the
// file records the change; when it answers false, the file is left as it is.
void save_settings_in_background(const std::function<bool()>& before = {});

// Waits until every background save has ended, at most `limit`; false when one still runs.
// The program calls it before it ends, so that a change made just before closing the window
// is not lost with a detached save.
[[nodiscard]] bool wait_for_background_saves(std::chrono::milliseconds limit);

}  // namespace settings
