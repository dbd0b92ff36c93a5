// Saving the canvas picture to a file: format by extension, the extension added when the name
// has none, the caption stamp, cancel, failures reported as failures, the status line of a
// written file, and the job counted as a save while it runs.

#include "app/capture/save_screenshot.hpp"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "app/cases/save_jobs.hpp"
#include "i18n/message_args.hpp"
#include "i18n/messages.hpp"
#include "resources/embedded.hpp"
#include "support/deadline.hpp"
#include "support/fake_file_dialog.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::answering;
using test_support::FakeFileDialog;

// Builds an opaque test picture whose neighbouring pixels differ, so a shifted, flipped or
// channel-swapped copy would not compare equal. Values wrap at 256: column 86 gives red 258,
// stored as 2. At the default 64 by 48 nothing wraps, as the largest are 63 * 3 = 189 and 47 * 5 =
// 235.
platform::CapturedImage pattern(uint32_t w, uint32_t h) {
    platform::CapturedImage img;
    img.width = w;
    img.height = h;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            img.rgba.insert(img.rgba.end(), {static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 5),
                                             static_cast<uint8_t>(x ^ y), 255});
        }
    }
    return img;
}

std::span<const uint8_t> font() { return resources::get_asset("fonts/DejaVuSans.ttf")->contents; }

// A picture read back from disk. The pixels are held as four bytes each whatever the file stores,
// while `channels` keeps the file's own count, so a JPEG shows 3 here beside RGBA pixels.
struct Decoded {
    int w = 0, h = 0, channels = 0;
    std::vector<uint8_t> rgba;
};

Decoded decode(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    Decoded d;
    // The last argument asks stb for four channels per pixel, but `d.channels` still receives the
    // number found in the file. A missing or unreadable file yields a null pointer, so `rgba`
    // stays empty and the comparisons in the tests fail instead of crashing here.
    stbi_uc* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &d.w, &d.h, &d.channels, 4);
    if (px) d.rgba.assign(px, px + size_t(d.w) * d.h * 4);
    stbi_image_free(px);
    return d;
}

// Bundles a save with the 64 by 48 pattern unless a test passes its own picture. An offset of 0
// means no caption strip is added.
app::SaveScreenshotJob job(std::shared_ptr<platform::FileDialog> dialog, int32_t offset,
                           platform::CapturedImage img = pattern(64, 48)) {
    return app::SaveScreenshotJob{std::move(img), offset, std::move(dialog), font()};
}

TEST(SaveScreenshot, OffsetZeroWritesExactlyTheCopiedPixels) {
    test_support::TempDir dir;
    auto dialog = answering(dir / "shot.png");
    auto saved = app::run_save_screenshot(job(dialog, 0));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_FALSE(saved->cancelled);
    EXPECT_EQ(saved->path, dir / "shot.png");
    const Decoded d = decode(saved->path);
    EXPECT_EQ(d.w, 64);
    EXPECT_EQ(d.h, 48);
    EXPECT_EQ(d.channels, 4);
    // PNG is lossless, so the decoded bytes can be compared exactly with a freshly built pattern.
    EXPECT_EQ(d.rgba, pattern(64, 48).rgba);
    // The dialog offered the three formats and the default name.
    ASSERT_EQ(dialog->requests.size(), 1u);
    ASSERT_EQ(dialog->requests[0].filters.size(), 3u);
    EXPECT_EQ(dialog->requests[0].filters[1].extensions, (std::vector<std::string>{"jpg", "jpeg"}));
    EXPECT_EQ(dialog->requests[0].default_name, "screenshot.png");
    EXPECT_FALSE(fs::exists(dir / "shot.png.tmp"));
}

TEST(SaveScreenshot, OffsetAddsTheCaptionStrip) {
    test_support::TempDir dir;
    auto saved = app::run_save_screenshot(job(answering(dir / "shot.png"), 25, pattern(300, 40)));
    ASSERT_TRUE(saved) << saved.error();
    const Decoded d = decode(saved->path);
    ASSERT_EQ(d.w, 300);
    // The strip adds 30 rows below the picture: 40 + 30 = 70. Both sizes are asserted because the
    // pixel indexing below relies on them.
    ASSERT_EQ(d.h, 70);
    const auto original = pattern(300, 40).rgba;
    // The comparison ends with the original's 300 * 40 * 4 = 48000 bytes, so it covers the top 40
    // rows and leaves the strip out.
    EXPECT_TRUE(std::equal(original.begin(), original.end(), d.rgba.begin()));
    // Last pixel of the last row: (69 * 300 + 299) * 4 = 83996, the final four of 84000 bytes. It
    // has to show the strip's plain background, clear of the caption text.
    const uint8_t* corner = &d.rgba[(size_t(69) * 300 + 299) * 4];
    EXPECT_EQ((std::vector<uint8_t>(corner, corner + 4)), (std::vector<uint8_t>{40, 40, 40, 255}));
    int red = 0;
    // Starts at the strip's first byte, 48000, and counts pixels with the exact red and green of
    // the caption colour. Blended glyph edges do not match, hence a loose lower bound instead of
    // an exact count.
    for (size_t i = size_t(40) * 300 * 4; i < d.rgba.size(); i += 4) red += d.rgba[i] == 255 && d.rgba[i + 1] == 80;
    EXPECT_GT(red, 20);
}

TEST(SaveScreenshot, FormatFollowsTheExtensionAndAMissingOneIsAdded) {
    struct Case {
        const char* chosen;
        // Zero-based index into the dialog's filters, or none if the dialog reported no choice. It
        // matters only when the name has no known extension: "e" with filter 1 becomes "e.jpg",
        // while "g.png" with the same filter stays a PNG.
        std::optional<size_t> filter;
        const char* written;
        int channels;  // as the file stores them
        // The first bytes of the written file, which prove the format independently of its name.
        std::vector<uint8_t> magic;
    };
    const std::vector<uint8_t> png{0x89, 'P', 'N', 'G'}, jpeg{0xff, 0xd8, 0xff}, bmp{'B', 'M'};
    const Case cases[] = {
        {"a.jpeg", std::nullopt, "a.jpeg", 3, jpeg},
        {"b.JPG", std::nullopt, "b.JPG", 3, jpeg},
        {"c.bmp", std::nullopt, "c.bmp", 4, bmp},
        {"d", std::nullopt, "d.png", 4, png},
        {"e", 1, "e.jpg", 3, jpeg},
        {"f", 2, "f.bmp", 4, bmp},
        {"notes.txt", std::nullopt, "notes.txt.png", 4, png},
        {"g.png", 1, "g.png", 4, png},
    };
    test_support::TempDir dir;
    for (const Case& c : cases) {
        auto saved = app::run_save_screenshot(job(answering(dir / c.chosen, c.filter), 0));
        ASSERT_TRUE(saved) << c.chosen << ": " << saved.error();
        EXPECT_EQ(saved->path, dir / c.written) << c.chosen;
        std::ifstream in(dir / c.written, std::ios::binary);
        // Zero-filled to the length of the signature, so a missing or short file compares unequal.
        std::vector<uint8_t> head(c.magic.size());
        in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(head, c.magic) << c.chosen;
        const Decoded d = decode(dir / c.written);
        EXPECT_EQ(d.w, 64) << c.chosen;
        EXPECT_EQ(d.channels, c.channels) << c.chosen;
    }
    // The name as chosen must not be left behind next to the one with the added extension.
    EXPECT_FALSE(fs::exists(dir / "d"));
    EXPECT_FALSE(fs::exists(dir / "notes.txt"));
}

TEST(SaveScreenshot, CancelWritesNothingAndFailuresAreFailures) {
    test_support::TempDir dir;
    // An empty optional is the user's cancel: the result is a success with `cancelled` set, not an
    // error.
    auto cancelled = app::run_save_screenshot(
        job(std::make_shared<FakeFileDialog>(std::optional<platform::ChosenFile>{}), 25));
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->cancelled);
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_EQ(app::save_screenshot_status(cancelled).id, "save-screen");

    auto no_dialog = app::run_save_screenshot(
        job(std::make_shared<FakeFileDialog>(util::fail("zenity exited with status 255")), 0));
    ASSERT_FALSE(no_dialog);
    EXPECT_NE(no_dialog.error().find("status 255"), std::string::npos);

    // The folder "gone" is never created, and the save is expected to fail instead of creating it.
    auto missing_folder = app::run_save_screenshot(job(answering(dir / "gone" / "x.png"), 0));
    ASSERT_FALSE(missing_folder);
    const auto status = app::save_screenshot_status(missing_folder);
    EXPECT_EQ(status.id, "save-screen-failed");
    ASSERT_TRUE(status.error);
    EXPECT_NE(status.error->find("x.png"), std::string::npos);

    // An existing file is replaced whole; nothing is left beside it.
    std::ofstream(dir / "old.png") << "old";
    // The stream above is a temporary, closed at the end of its statement, so the old content is
    // on disk before the save begins.
    ASSERT_TRUE(app::run_save_screenshot(job(answering(dir / "old.png"), 0)));
    EXPECT_EQ(decode(dir / "old.png").w, 64);
    EXPECT_FALSE(fs::exists(dir / "old.png.tmp"));
}

// A dialog that answers only once the test lets it.
class HeldDialog final : public platform::FileDialog {
public:
    explicit HeldDialog(util::Result<std::optional<platform::ChosenFile>> answer) : answer_(std::move(answer)) {}
    util::Result<std::optional<platform::ChosenFile>> save_file(const platform::SaveFileRequest&) override {
        // A promise gives out its future only once, so each instance serves a single save. A
        // release that comes before this wait is not lost, since the promise keeps its state.
        released_.get_future().wait();
        return answer_;
    }
    util::Result<std::optional<platform::ChosenFile>> open_file(const platform::OpenFileRequest&) override {
        return std::optional<platform::ChosenFile>{};
    }
    void release() { released_.set_value(); }

private:
    std::promise<void> released_;
    util::Result<std::optional<platform::ChosenFile>> answer_;
};

TEST(SaveScreenshot, RunsOnItsNamedWorkerCountedAsASaveOnEveryPath) {
    test_support::TempDir dir;
    struct Case {
        const char* name;
        util::Result<std::optional<platform::ChosenFile>> answer;
        // Whether the job ends with a value; a cancel does, like a written file.
        bool ok;
    };
    const Case cases[] = {
        {"written", std::optional<platform::ChosenFile>{platform::ChosenFile{dir / "w.png", std::nullopt}}, true},
        {"cancelled", std::optional<platform::ChosenFile>{}, true},
        {"dialog failed", util::fail("zenity exited with status 255"), false},
        {"write failed", std::optional<platform::ChosenFile>{platform::ChosenFile{dir / "none" / "x.png", std::nullopt}},
         false},
    };
    for (const Case& c : cases) {
        // A count left over from an earlier case would spoil the check for exactly one below.
        ASSERT_EQ(app::save_jobs_in_flight().load(), 0u) << c.name;
        auto dialog = std::make_shared<HeldDialog>(c.answer);
        // The held dialog keeps the worker from finishing, so the count can be read without a
        // race. The checks up to the release are non-fatal, so a failed one still lets the worker
        // go.
        auto running = app::start_save_screenshot(job(dialog, 0));
        EXPECT_EQ(running.name(), "screen-save");
        // Counted from the start: closing the window now must wait for the file.
        EXPECT_EQ(app::save_jobs_in_flight().load(), 1u) << c.name;
        dialog->release();
        std::optional<util::Result<app::SavedScreenshot>> done;
        for (const test_support::Deadline patience; !patience.passed() && !done;) {
            done = running.poll();
            if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(done) << c.name;
        EXPECT_EQ(done->has_value(), c.ok) << c.name;
        // Checked right after the result arrives, without waiting: the job must have left the
        // count by the time `poll` hands its result over.
        EXPECT_EQ(app::save_jobs_in_flight().load(), 0u) << c.name;
    }
    EXPECT_TRUE(fs::exists(dir / "w.png"));
}

TEST(SaveScreenshot, StatusLineNamesTheWrittenFile) {
    i18n::messages::set_locale("en");
    const app::StatusMessage saved = app::save_screenshot_status(app::SavedScreenshot{false, "/home/u/scope.png"});
    EXPECT_EQ(saved.id, "save-screen-saved");
    EXPECT_EQ(saved.path, "/home/u/scope.png");
    i18n::MessageArgs args;
    // The path travels as a message argument, so the translated line has to insert it for the file
    // name to be found.
    args.set("path", *saved.path);
    EXPECT_NE(i18n::messages::tr(saved.id, args).find("scope.png"), std::string::npos);
    EXPECT_EQ(app::save_screenshot_status(app::SavedScreenshot{true, {}}).id, "save-screen");
}

}  // namespace
