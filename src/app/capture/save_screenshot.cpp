/*
 * Carries a screen copy of the canvas to an image file the user names. start_save_screen_action
 * takes the copy on the calling thread and hands it to start_save_screenshot, whose worker runs
 * run_save_screenshot: dialog, optional caption, encoding, then the write. The outcome comes back
 * through the background job, and save_screenshot_status turns it into a status message.
 */
#include "app/capture/save_screenshot.hpp"

#include "app/cases/save_jobs.hpp"
#include "util/atomic_file.hpp"
#include "util/screenshot_stamp.hpp"

namespace app {
namespace {

// An index into the filters of screenshot_save_request, so it has to follow their order.
constexpr std::size_t kPngFilter = 0;

}  // namespace

platform::SaveFileRequest screenshot_save_request() {
    platform::SaveFileRequest request;
    request.filters = {{"PNG", {"png"}}, {"JPEG", {"jpg", "jpeg"}}, {"BMP", {"bmp"}}};
    request.default_name = "screenshot.png";
    return request;
}

std::pair<std::filesystem::path, util::ImageFormat> screenshot_target(const std::filesystem::path& chosen,
                                                                      std::optional<std::size_t> filter) {
    std::string ext = chosen.extension().string();
    if (!ext.empty()) ext.erase(0, 1);  // the dot
    if (const auto format = util::image_format_for_extension(ext)) return {chosen, *format};
    const platform::SaveFileRequest request = screenshot_save_request();
    // An index past the end of the list is treated like a missing one.
    const std::size_t index = filter && *filter < request.filters.size() ? *filter : kPngFilter;
    const std::string& added = request.filters[index].extensions.front();
    std::filesystem::path path = chosen;
    // The extension is appended, not substituted, so "report.v2" with filter 1 becomes
    // "report.v2.jpg" and keeps its own dot part.
    path += "." + added;
    // Dereferenced without a check: the first extension of each filter must be one that
    // image_format_for_extension knows.
    return {path, *util::image_format_for_extension(added)};
}

util::Result<SavedScreenshot> run_save_screenshot(SaveScreenshotJob job) {
    if (!job.dialog) return util::fail("save screenshot: no file dialog");
    auto chosen = QRV_TRY_CTX(job.dialog->save_file(screenshot_save_request()), "save screenshot");
    // Cancelling is a successful result with an empty path, so callers test `cancelled` before
    // using the path.
    if (!chosen) return SavedScreenshot{true, {}};
    auto [path, format] = screenshot_target(chosen->path, chosen->filter);

    platform::CapturedImage picture = std::move(job.image);
    if (job.degree_offset_360 != 0) {
        picture = QRV_TRY_CTX(util::stamp_screenshot(picture, job.degree_offset_360, job.font), "save screenshot");
    }
    // Encoding finishes in memory before the write begins, so an encoding error leaves an existing
    // file of that name untouched.
    const auto bytes =
        QRV_TRY_CTX(util::encode_image(format, picture.rgba, picture.width, picture.height), "save screenshot");
    // A picture the user exports: readable like any file they save, not private.
    QRV_TRY_CTX(util::write_file_atomic(path, std::span<const std::uint8_t>(bytes), 0644),
                "save screenshot " + path.string());
    return SavedScreenshot{false, path};
}

util::BackgroundJob<util::Result<SavedScreenshot>> start_save_screenshot(SaveScreenshotJob job) {
    // Counted before the thread starts; the count drops when the job returns, or with the
    // function when the thread could not be started.
    return util::BackgroundJob<util::Result<SavedScreenshot>>::start(
        "screen-save", [job = std::move(job), count = SaveJobCount{}]() mutable {
            // Moving the count into a local ties it to this call; left in the closure, it would
            // last until the function object is destroyed.
            const SaveJobCount held = std::move(count);
            return run_save_screenshot(std::move(job));
        });
}

SaveScreenStart start_save_screen_action(const SaveScreenInputs& in) {
    const auto rect =
        platform::canvas_screen_rect_unchecked(in.content_min_x, in.content_min_y, in.canvas, in.pixels_per_point);
    if (!rect) return {std::nullopt, StatusMessage{"screenshot-window-position-unknown", std::nullopt, std::nullopt}};
    // Copied before the job starts, so the job's own file dialog cannot appear in the picture. The
    // offset passed here is 0; the caption takes its value from the job's degree_offset_360.
    auto copy = platform::capture_screen_rect(rect->x, rect->y, rect->width, rect->height, 0);
    if (!copy) return {std::nullopt, StatusMessage{"screenshot-failed", std::nullopt, std::nullopt}};
    return {start_save_screenshot(SaveScreenshotJob{std::move(*copy), in.degree_offset_360, in.dialog, in.font}),
            std::nullopt};
}

StatusMessage save_screenshot_status(const util::Result<SavedScreenshot>& outcome) {
    // Tested first because the lines below read the value, which a failed result does not have.
    if (!outcome) return {"save-screen-failed", outcome.error(), std::nullopt};
    if (outcome->cancelled) return {"save-screen", std::nullopt, std::nullopt};
    return {"save-screen-saved", std::nullopt, outcome->path.string()};
}

}  // namespace app
