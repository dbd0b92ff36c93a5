// A clip above the multipart threshold, end to end against the fake cloud: the media job cuts
// it, stores it sealed, sends the case, and the media drain uploads it in parts; with the local
// copy gone, the clip fetch downloads it back, and ffprobe finds its length and timescale.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/video/clip_fetch_job.hpp"
#include "app/video/media_job.hpp"
#include "cases/cloud_fixture.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/media_drain.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/temp_dir.hpp"
#include "support/test_video.hpp"
#include "util/uuid.hpp"

namespace fs = std::filesystem;

namespace {

class LargeClip : public cases_test::CloudTest {
protected:
    void SetUp() override {
        if (!test_support::ffmpeg_available()) GTEST_SKIP() << "no ffmpeg";
        CloudTest::SetUp();
        install(true, true, std::chrono::seconds(20));  // the fake joins and serves 20 MiB on a busy machine
        settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
        auto conn = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(conn);
        mirror_->connection = std::move(*conn);
    }

    // Three seconds of lossless grey noise: about 10 MiB a second, so a 2 s clip is above
    // 16 MiB. Two encoder threads, to leave the machine to the tests running beside it.
    bool make_source() {
        const std::string cmd = "ffmpeg -v error -y -f rawvideo -pix_fmt gray -s 720x480 -r 30 -i /dev/urandom"
                                " -t 3 -c:v libx264 -threads 2 -preset ultrafast -qp 0 -g 30 -pix_fmt yuv420p '" +
                                source_.string() + "' >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0 && fs::exists(source_);
    }

    cases::mirror::SharedConnection mirror_ = std::make_shared<cases::mirror::SharedMirror>();
    test_support::TempDir videos_;
    fs::path source_ = videos_ / "noise.mp4";
};

TEST_F(LargeClip, GoesUpInPartsAndComesBackFromTheCloud) {
    ASSERT_TRUE(make_source());
    const std::string media_id = util::new_uuid_v4();
    app::CaseMediaJob job;
    job.save.mine.client_uuid = "case-1";
    job.save.mine.status = "saved";
    job.save.mine.plate = "ABC1D23";
    job.save.sent_capture = cases::CapturePayload{"vcap-1", "video", std::nullopt, std::nullopt};
    job.media = {media_id, "case-1", "vcap-1", "video_clip", "video/mp4", 2000};
    job.source_path = source_;
    job.clip = recording::ClipRange{30, 89, 30};
    job.mirror = mirror_;
    job.store = app::case_media_store();
    const app::CaseMediaOutcome out = app::case_media_job(std::move(job));
    ASSERT_TRUE(out.stored);
    ASSERT_FALSE(out.error) << *out.error;

    // The drain started after the case went out uploads the clip in parts.
    bool confirmed = false;
    for (const test_support::Deadline patience; !patience.passed() && !confirmed;) {
        const auto media = cloud_.media();
        const auto it = media.find(media_id);
        confirmed = it != media.end() && it->second.confirmed;
        if (!confirmed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(confirmed);
    EXPECT_FALSE(cloud_.media().at(media_id).upload_id.empty());  // multipart
    const auto stored = cloud_.media_bytes(media_id);
    ASSERT_TRUE(stored);
    EXPECT_GT(stored->size(), cases::sync::kMultipartThresholdBytes);

    // Fetched back from the cloud alone.
    for (const test_support::Deadline patience; !patience.passed() && cases::sync::media_drain_gate().running.load();) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    fs::remove_all(config_dir() / "cases-media-cache");
    fs::remove_all(config_dir() / "cases-media-outbox");
    const auto server_id = cases::sync::delivered_external_id("case-1");
    ASSERT_TRUE(server_id);
    auto clip = app::clip_fetch_job({"case-1", server_id, media_id, 2000});
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_EQ(clip->frames, 60u);
    EXPECT_EQ(clip->fps, 30u);
    const std::string duration = test_support::ffprobe_video(clip->path, "-show_entries stream=duration");
    ASSERT_FALSE(duration.empty());
    EXPECT_NEAR(std::stod(duration.substr(duration.find('=') + 1)), 2.0, 1.0 / 30) << duration;
    EXPECT_EQ(test_support::ffprobe_video(clip->path, "-show_entries stream=time_base"),
              test_support::ffprobe_video(source_, "-show_entries stream=time_base"));
    fs::remove(clip->path);
}

}  // namespace
