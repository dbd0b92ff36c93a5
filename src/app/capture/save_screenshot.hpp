#pragma once
// The save-screen action's slow half: ask where to save (a blocking file dialog), stamp the
// 360° offset caption when the marker is offset, encode the picture in the format that the
// file name's extension names and write the file. It runs on the worker thread
// "screen-save"; the frame loop takes the screen copy before starting it and shows the
// outcome in the status line.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/file_dialog.hpp"
#include "platform/screen_capture.hpp"
#include "platform/screen_rect.hpp"
#include "util/background_job.hpp"
#include "util/image_encode.hpp"
#include "util/result.hpp"

namespace app {

struct SaveScreenshotJob {
    platform::CapturedImage image;        // the screen copy of the canvas
    std::int32_t degree_offset_360 = 0;   // the drawing's offset when the action ran
    std::shared_ptr<platform::FileDialog> dialog;
    std::span<const std::uint8_t> font;   // caption font (the embedded DejaVu Sans)
};

struct SavedScreenshot {
    bool cancelled = false;        // the user closed the dialog without a name
    std::filesystem::path path;    // the file written (with the extension that was added)
};

// The dialog's filters, "PNG", "JPEG" (jpg, jpeg) and "BMP", and the name "screenshot.png".
[[nodiscard]] platform::SaveFileRequest screenshot_save_request();

// Where and how the picture is written for a name the user chose: a name whose extension
// names an image format keeps it (compared without regard to case: ".JPG" is JPEG); any
// other name gets the extension of the selected filter appended, or of the first filter
// (PNG) when the dialog does not tell which was selected.
[[nodiscard]] std::pair<std::filesystem::path, util::ImageFormat> screenshot_target(
    const std::filesystem::path& chosen, std::optional<std::size_t> filter);

// The whole job on the calling thread. Errors: the dialog failed, the picture could not be
// stamped or encoded, the file could not be written (it is written "<name>.tmp" and renamed,
// so a failure leaves no partial file).
[[nodiscard]] util::Result<SavedScreenshot> run_save_screenshot(SaveScreenshotJob job);

// Starts the job on the thread "screen-save". It counts as a save in flight (cases/save_jobs.hpp)
// from before the thread starts until it ends.
[[nodiscard]] util::BackgroundJob<util::Result<SavedScreenshot>> start_save_screenshot(SaveScreenshotJob job);

// The status line for a finished job: "save-screen-saved" with the file as its `path` argument
// when the file was written, "save-screen" when the dialog was cancelled, and
// "save-screen-failed" with the error as its `error` argument when it failed.
struct StatusMessage {
    std::string id;
    std::optional<std::string> error;
    std::optional<std::string> path;
};
[[nodiscard]] StatusMessage save_screenshot_status(const util::Result<SavedScreenshot>& outcome);

// The action's part on the UI thread, run when the deferred request is due: copies the canvas
// from the screen and starts the job. Without a known window position the status is
// "screenshot-window-position-unknown"; when the copy fails, "screenshot-failed"; in both
// cases no job starts and no dialog opens.
struct SaveScreenStart {
    std::optional<util::BackgroundJob<util::Result<SavedScreenshot>>> job;
    std::optional<StatusMessage> status;
};
struct SaveScreenInputs {
    std::optional<float> content_min_x, content_min_y;  // the window's content corner on the screen
    platform::PointRect canvas;                         // App::canvas_rect
    float pixels_per_point = 1;
    std::int32_t degree_offset_360 = 0;
    std::shared_ptr<platform::FileDialog> dialog;
    std::span<const std::uint8_t> font;
};
[[nodiscard]] SaveScreenStart start_save_screen_action(const SaveScreenInputs& in);

}  // namespace app
