#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/cases/background_copy_job.hpp"
#include "app/cases/current_case.hpp"
#include "app/cases/screenshot_save_job.hpp"
#include "settings/storage_mode.hpp"
#include "cases/cloud_fixture.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/sync/case_outbox.hpp"
#include "resources/embedded.hpp"
#include "resources/image.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"

namespace fs = std::filesystem;

namespace {

platform::CapturedImage picture(uint32_t w, uint32_t h, int32_t offset) {
    platform::CapturedImage img;
    img.width = w;
    img.height = h;
    img.offset = offset;
    img.rgba.assign(static_cast<size_t>(w) * h * 4, 200);
    return img;
}

std::vector<fs::path> files_below(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        out.push_back(fs::relative(it->path(), dir));
    }
    std::sort(out.begin(), out.end());
    return out;
}

class SaveJob : public cases_test::CloudTest {
protected:
    // Whether the cloud holds both pictures. The job's own media pass may find the drain busy
    // with the pass its staging started, which then runs once more on its own thread: wait for it.
    bool pair_arrives() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(cloud_.media_bytes("shot-1") && cloud_.media_bytes("bg-1"))) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    void SetUp() override {
        CloudTest::SetUp();
        mode(settings::CaseStorageMode::CloudSync);
        auto conn = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(conn);
        mirror->connection = std::move(*conn);
        open_case.case_uuid = "case-1";
        open_case.plate = "ABC1D23";
        open_case.symptom = "noise";
        open_case.problem_uuid = "prob-1";
        open_case.captures.push_back({"cap-1", "shot-1", "bg-1", std::nullopt});
    }

    static void mode(settings::CaseStorageMode m) {
        settings::update([m](settings::Settings& s) { s.case_storage_mode = m; });
    }

    app::ScreenshotSaveJob job(std::optional<platform::CapturedImage> shot, std::optional<platform::CapturedImage> bg) {
        app::ScreenshotSaveJob j;
        j.save.mine = open_case.to_case_detail();
        j.save.capture_uuid = "cap-1";
        j.save.sent_capture = cases::CapturePayload{"cap-1", "screenshot", std::nullopt, std::nullopt};
        j.screenshot_meta = cases::MediaMeta{"shot-1", "case-1", "cap-1", "screenshot", "image/png", std::nullopt};
        j.background_meta = cases::MediaMeta{"bg-1", "case-1", "cap-1", "background", "image/png", std::nullopt};
        j.screenshot = std::move(shot);
        j.background = std::move(bg);
        j.senders = channels.senders;
        j.mirror = mirror;
        j.media = app::case_media_store();
        j.local_only = settings::local_only_storage_now();  // decided at the save, as the App does
        const auto font = resources::get_asset("fonts/DejaVuSans.ttf");
        if (font) j.caption_font = font->contents;
        return j;
    }

    std::vector<cases::MediaRef> stored_media() {
        std::lock_guard lock(mirror->mutex);
        auto details = cases::mirror::load_case_details_on(mirror->connection, cases::mirror::CaseDetailFilter::All);
        std::vector<cases::MediaRef> out;
        for (const auto& d : details) {
            for (const auto& c : d.captures) out.insert(out.end(), c.media.begin(), c.media.end());
        }
        return out;
    }

    app::CurrentCase open_case;
    app::SavedMediaChannels channels;
    cases::mirror::SharedConnection mirror = std::make_shared<cases::mirror::SharedMirror>();
};

}  // namespace

// The job's save count ends once the case is in the outbox: a recording start or a window
// close waits for the saving, never for the cloud's answer (the outbox keeps the case for the
// next run).
TEST_F(SaveJob, TheSaveCountEndsOnceTheCaseIsQueuedNotWhenItIsSent) {
    cloud_.script("POST", "/cases", {.status = 503, .delay_ms = 1500});
    const uint32_t before = app::save_jobs_in_flight().load();
    auto j = job(picture(40, 20, 0), picture(40, 20, 0));
    std::thread worker([&] { (void)app::screenshot_save_job(std::move(j)); });
    const auto posted = [&] {
        for (const auto& r : cloud_.requests()) {
            if (r.method == "POST" && r.target == "/cases") return true;
        }
        return false;
    };
    for (const test_support::Deadline patience; !patience.passed() && !posted();) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(posted());
    EXPECT_EQ(app::save_jobs_in_flight().load(), before) << "the case is being sent: nothing is left to save";
    worker.join();
    EXPECT_TRUE(cases::sync::has_queued_case("case-1")) << "refused: it waits in the outbox";
}

TEST_F(SaveJob, CloudSavePublishesThePairWritesTheCaseAndSendsIt) {
    const uint32_t before = app::save_jobs_in_flight().load();
    auto j = job(picture(40, 20, -12), picture(40, 20, -12));
    EXPECT_EQ(app::save_jobs_in_flight().load(), before + 1);
    const app::SaveJobOutcome out = app::screenshot_save_job(std::move(j));
    EXPECT_FALSE(out.error) << *out.error;
    EXPECT_TRUE(out.unstored_media.empty());
    EXPECT_EQ(app::save_jobs_in_flight().load(), before);
    EXPECT_EQ(cases::sync::sync_counts().media_jobs_in_flight.load(), 0u);

    EXPECT_EQ(stored_media().size(), 2u);
    // The case drain ran on the job's thread: the server has the case, the outbox is empty. The
    // media pass after it sent the published pair, which moved on into the media cache.
    EXPECT_EQ(cloud_.case_count(), 1u);
    EXPECT_FALSE(cases::sync::has_queued_case("case-1"));
    EXPECT_TRUE(pair_arrives());
    EXPECT_EQ(files_below(config_dir() / "cases-media-outbox"), std::vector<fs::path>{});

    auto id = channels.media_ids.try_recv();
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, "shot-1");
    auto bg = channels.images.try_recv();
    ASSERT_TRUE(bg.has_value());
    EXPECT_EQ(bg->media_id, "bg-1");
    // The background carries no caption strip; the stored screenshot does.
    auto bg_image = resources::decode_image(bg->bytes);
    ASSERT_TRUE(bg_image);
    EXPECT_EQ(bg_image->height, 20u);
    auto shot_png = app::encode_capture_png(picture(40, 20, -12), true, {});
    ASSERT_TRUE(shot_png);
    EXPECT_EQ(resources::decode_image(*shot_png)->height, 50u);
    EXPECT_EQ(resources::decode_image(*app::encode_capture_png(picture(40, 20, 0), true, {}))->height, 20u);
}

TEST_F(SaveJob, AFailedBackgroundKeepsTheScreenshotAndLeavesTheRecordWithoutIt) {
    platform::CapturedImage broken = picture(40, 20, 0);
    broken.rgba.resize(10);  // shorter than its size says
    const app::SaveJobOutcome out = app::screenshot_save_job(job(picture(40, 20, 0), broken));
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.unstored_media, std::vector<std::string>{"bg-1"});
    // The screenshot alone was staged, and sent after its case.
    EXPECT_TRUE(cloud_.media_bytes("shot-1"));
    EXPECT_FALSE(cloud_.media_bytes("bg-1"));
    EXPECT_EQ(stored_media(), (std::vector<cases::MediaRef>{{"shot-1", "screenshot", std::nullopt}}));
}

TEST_F(SaveJob, AnOutboxThatCannotBeWrittenStillKeepsThePictures) {
    fs::create_directories(config_dir());
    std::ofstream(config_dir() / "cases-outbox") << "not a folder";
    const app::SaveJobOutcome out = app::screenshot_save_job(job(picture(8, 8, 0), picture(8, 8, 0)));
    ASSERT_TRUE(out.error);
    EXPECT_NE(out.error->find("case outbox"), std::string::npos) << *out.error;
    const fs::path pair = config_dir() / "cases-media-outbox" / "pair-shot-1.bg-1";
    EXPECT_TRUE(fs::is_directory(pair));
    // Private, as every folder of the program.
    EXPECT_EQ(fs::status(pair).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(channels.media_ids.try_recv().has_value());
    EXPECT_EQ(stored_media().size(), 2u);
    EXPECT_EQ(cloud_.case_count(), 0u);
}

TEST_F(SaveJob, LocalOnlyStoresInTheCacheAndSendsNothing) {
    mode(settings::CaseStorageMode::LocalOnly);
    const app::SaveJobOutcome out = app::screenshot_save_job(job(picture(8, 8, 0), picture(8, 8, 0)));
    EXPECT_FALSE(out.error);
    EXPECT_EQ(files_below(config_dir() / "cases-media-cache"),
              (std::vector<fs::path>{"bg-1.json", "bg-1.png", "shot-1.json", "shot-1.png"}));
    EXPECT_FALSE(fs::exists(config_dir() / "cases-media-outbox" / "shot-1.json"));
    EXPECT_FALSE(cases::sync::has_queued_case("case-1"));
    EXPECT_EQ(cloud_.request_count(), 0u);
    // The stored bytes open with the data key.
    auto media = app::case_media_store();
    auto bytes = media->load_media_bytes(std::nullopt, "case-1", "bg-1", "background");
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_TRUE(resources::decode_image(*bytes));
}

TEST_F(SaveJob, AStaleStagingFolderAndAnOldPairAreReplaced) {
    const fs::path outbox = config_dir() / "cases-media-outbox";
    fs::create_directories(outbox / ".pair-staging-shot-1.bg-1");
    fs::create_directories(outbox / "pair-shot-1.bg-1" / "junk");
    const app::SaveJobOutcome out = app::screenshot_save_job(job(picture(8, 8, 0), picture(8, 8, 0)));
    EXPECT_FALSE(out.error);
    EXPECT_FALSE(fs::exists(outbox / ".pair-staging-shot-1.bg-1"));
    EXPECT_FALSE(fs::exists(outbox / "pair-shot-1.bg-1" / "junk"));
    // The new pair was published in its place and sent.
    EXPECT_TRUE(pair_arrives());
}

// A capture's reserved background whose copy fails: whether the failure is written before or
// after the save job of that capture ends, the stored case keeps the capture and its screenshot
// and never names the background that does not exist.
TEST_F(SaveJob, AFailedBackgroundCopyStaysDroppedWhicheverWritesLast) {
    mode(settings::CaseStorageMode::LocalOnly);
    for (const bool failure_first : {true, false}) {
        SCOPED_TRACE(failure_first ? "failure written first" : "save ends first");
        {
            std::lock_guard lock(mirror->mutex);
            ASSERT_TRUE(mirror->connection.exec("DELETE FROM case_details"));
        }
        // The save names the reserved background; the copy job was to store it.
        auto save = job(picture(8, 8, 0), std::nullopt);
        save.background_meta.reset();
        app::CurrentCase after_failure = open_case;
        after_failure.captures[0].background_media_uuid.reset();
        const cases::CaseDetail open_now = after_failure.to_case_detail();

        if (failure_first) {
            app::forget_background_in_record(mirror, open_now, "cap-1", "bg-1");
            EXPECT_FALSE(app::screenshot_save_job(std::move(save)).error);
        } else {
            EXPECT_FALSE(app::screenshot_save_job(std::move(save)).error);
            app::forget_background_in_record(mirror, open_now, "cap-1", "bg-1");
        }
        const auto media = stored_media();
        ASSERT_EQ(media.size(), 1u);
        EXPECT_EQ(media[0].client_uuid, "shot-1");
    }
}

TEST_F(SaveJob, AJobThatNeverRunsGivesItsCountBack) {
    const uint32_t before = app::save_jobs_in_flight().load();
    {
        auto j = job(std::nullopt, std::nullopt);
        auto moved = std::move(j);
        EXPECT_EQ(app::save_jobs_in_flight().load(), before + 1);
    }
    EXPECT_EQ(app::save_jobs_in_flight().load(), before);
    // Started on its thread, it gives the count back when it ends.
    auto started = app::start_screenshot_save_job(job(std::nullopt, std::nullopt));
    auto result = started.wait_for(std::chrono::seconds(20));
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(app::save_jobs_in_flight().load(), before);
}
