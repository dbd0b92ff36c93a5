#pragma once
// The system's file dialogs. Showing one blocks until the user closes it, so callers run it on
// a worker thread, never on the UI thread. The Linux backend runs `zenity --file-selection`
// from an argv array (no shell); tests inject a fake.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace platform {

struct FileFilter {
    std::string name;                     // shown to the user: "PNG"
    std::vector<std::string> extensions;  // without the dot: {"jpg", "jpeg"}
};

struct SaveFileRequest {
    std::vector<FileFilter> filters;  // in the order offered; the first is preselected
    std::string default_name;         // "screenshot.png"; empty for none
};

struct OpenFileRequest {
    std::vector<FileFilter> filters;  // in the order offered; the first is preselected
};

struct ChosenFile {
    std::filesystem::path path;
    // The filter that was selected when the user confirmed, when the dialog tells (zenity does
    // not); nothing otherwise.
    std::optional<std::size_t> filter;
};

class FileDialog {
public:
    virtual ~FileDialog() = default;
    // Asks where to save. Nothing when the user cancelled; an error when the dialog could not
    // be shown (no display, program missing) or failed.
    [[nodiscard]] virtual util::Result<std::optional<ChosenFile>> save_file(const SaveFileRequest& request) = 0;
    // Asks for one existing file to open; the same outcomes.
    [[nodiscard]] virtual util::Result<std::optional<ChosenFile>> open_file(const OpenFileRequest& request) = 0;
};

// The zenity backend.
[[nodiscard]] std::shared_ptr<FileDialog> system_file_dialog();

// The argv that the zenity backend runs for `request` (exposed for tests).
[[nodiscard]] std::vector<std::string> zenity_save_argv(const SaveFileRequest& request);
[[nodiscard]] std::vector<std::string> zenity_open_argv(const OpenFileRequest& request);

}  // namespace platform
