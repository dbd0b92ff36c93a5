// Storing the background video in the open case and fetching a clip back: the job against the
// fake cloud and a temporary configuration folder, ffprobe checking the stored clip.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/cases/current_case.hpp"
#include "app/cases/screenshot_save_job.hpp"
#include "settings/storage_mode.hpp"
#include "app/video/clip_fetch_job.hpp"
#include "app/video/media_job.hpp"
#include "cases/cloud_fixture.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/temp_dir.hpp"
#include "support/test_video.hpp"

namespace fs = std::filesystem;

namespace {

// The tests run the media and screenshot save jobs to their end and then look at what each left
// behind: bytes in the media store, records in the mirror, and requests at the fake cloud. One
// ten-second video is made for the whole suite, while each test gets its own mirror connection and
// open case. A job built by the helpers copies the open case and the storage mode at that moment,
// so a test sets both first. The jobs and the checks share one mirror connection and take its
// mutex around each use.
class VideoJob : public cases_test::CloudTest {
protected:
    static void SetUpTestSuite() {
        videos_ = new test_support::TempDir();
        // The arguments put a keyframe at every 30th frame and none at scene changes, so a clip
        // starting at frame 30 of this 30 fps video starts on a keyframe. Without ffmpeg the
        // second call is not made and `ok_` stays false, which skips each test.
        ok_ = test_support::ffmpeg_available() &&
              test_support::make_test_video(*videos_ / "ten.mp4", 10, 30, 64, 48, "-g 30 -sc_threshold 0");
    }
    static void TearDownTestSuite() { delete videos_; }

    void SetUp() override {
        if (!ok_) GTEST_SKIP() << "ffmpeg could not make the test video";
        CloudTest::SetUp();
        // Cloud storage is the starting point of each test; one that wants local storage changes
        // the mode before it builds a job.
        mode(settings::CaseStorageMode::CloudSync);
        auto conn = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(conn);
        // The connection moves into the shared mirror here, so jobs and assertions see the same
        // records. Until this line `mirror` exists but has no opened connection.
        mirror->connection = std::move(*conn);
        open_case.case_uuid = "case-1";
        open_case.plate = "ABC1D23";
        open_case.video_capture_uuid = "vcap-1";
        // These ids are the ones `job()` writes into its media record, so the case detail and the
        // media agree. The 2000 ms match frames 30 to 89 at 30 fps: 60 frames, 2 seconds.
        open_case.clips.push_back({"clip-1", "vcap-1", 2000});
    }

    static void mode(settings::CaseStorageMode m) {
        settings::update([m](settings::Settings& s) { s.case_storage_mode = m; });
    }

    app::CaseMediaJob job(fs::path source, std::optional<recording::ClipRange> clip) {
        app::CaseMediaJob j;
        // A snapshot: later changes to `open_case` do not reach a job already built.
        j.save.mine = open_case.to_case_detail();
        // The capture and media ids are fixed here, so a test using another case has to replace
        // both fields after the call, as well as change `open_case` before it.
        j.save.sent_capture = cases::CapturePayload{"vcap-1", "video", std::nullopt, std::nullopt};
        j.media = {"clip-1", "case-1", "vcap-1", "video_clip", "video/mp4", 2000};
        j.source_path = std::move(source);
        j.clip = clip;
        j.mirror = mirror;
        j.store = app::case_media_store();
        j.local_only = settings::local_only_storage_now();  // decided as the video is added, as the App does
        return j;
    }

    // A save of a 4×4 screenshot, the media `media_id` of the capture `capture`, into the case.
    app::ScreenshotSaveJob screenshot_save(const std::string& case_uuid, const std::string& capture,
                                           const std::string& media_id, cases::CaseDetail detail) {
        app::ScreenshotSaveJob save;
        save.save.mine = std::move(detail);
        // The passed id replaces whatever id the detail carried, so the detail and the media
        // record below name the same case.
        save.save.mine.client_uuid = case_uuid;
        save.save.capture_uuid = capture;
        save.save.sent_capture = cases::CapturePayload{capture, "screenshot", std::nullopt, std::nullopt};
        save.screenshot_meta = cases::MediaMeta{media_id, case_uuid, capture, "screenshot", "image/png", std::nullopt};
        save.screenshot.emplace();
        save.screenshot->width = save.screenshot->height = 4;
        // 4 × 4 pixels of four bytes make 64 bytes; the buffer length has to follow the width and
        // height set above.
        save.screenshot->rgba.assign(64, 200);
        save.senders = channels.senders;
        save.mirror = mirror;
        save.media = app::case_media_store();
        save.local_only = settings::local_only_storage_now();
        return save;
    }

    // Counts the media listed in the mirror's case details, over all cases and captures, not the
    // files in the store. It takes the mirror's mutex itself, so call it without holding that
    // lock.
    size_t mirrored_media() {
        std::lock_guard lock(mirror->mutex);
        size_t n = 0;
        for (const auto& d : cases::mirror::load_case_details_on(mirror->connection, cases::mirror::CaseDetailFilter::All)) {
            for (const auto& c : d.captures) n += c.media.size();
        }
        return n;
    }

    static fs::path source() { return *videos_ / "ten.mp4"; }

    app::CurrentCase open_case;
    app::SavedMediaChannels channels;
    cases::mirror::SharedConnection mirror = std::make_shared<cases::mirror::SharedMirror>();
    // Static because the video is shared by the suite; gtest makes a new fixture object for each
    // test, and the other members start afresh with it.
    static inline test_support::TempDir* videos_ = nullptr;
    static inline bool ok_ = false;
};

TEST_F(VideoJob, AClipIsCutStoredRecordedAndFetchedBack) {
    // The counter belongs to the whole process, so the test compares it with its earlier value
    // instead of with zero.
    const uint32_t before = app::save_jobs_in_flight().load();
    // Both ends of the range count: 30 to 89 is 89 - 30 + 1 = 60 frames, which at 30 fps is the
    // 2000 ms recorded for the clip.
    const app::CaseMediaOutcome out = app::case_media_job(job(source(), recording::ClipRange{30, 89, 30}));
    EXPECT_TRUE(out.stored);
    // The message after `<<` is evaluated only when the check fails, which is when `error` holds a
    // value to dereference.
    EXPECT_FALSE(out.error) << *out.error;
    EXPECT_EQ(app::save_jobs_in_flight().load(), before);
    EXPECT_EQ(mirrored_media(), 1u);
    EXPECT_EQ(cloud_.case_count(), 1u);  // the case went out after the media were stored

    // The fetch takes the staged clip and makes a playable file of it.
    auto clip = app::clip_fetch_job({"case-1", std::nullopt, "clip-1", 2000});
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_EQ(clip->frames, 60u);
    EXPECT_EQ(clip->fps, 30u);
    const std::string duration = test_support::ffprobe_video(clip->path, "-show_entries stream=duration");
    // Matching the prefix lets ffprobe print further decimals, such as 2.000000, and allows a
    // container rounding of under a tenth of a second.
    EXPECT_NE(duration.find("duration=2.0"), std::string::npos) << duration;
    // Cutting and fetching must keep the source's time base, or the clip's timestamps would count
    // in other units than the video it came from.
    EXPECT_EQ(test_support::ffprobe_video(clip->path, "-show_entries stream=time_base"),
              test_support::ffprobe_video(source(), "-show_entries stream=time_base"));
    EXPECT_EQ(fs::status(clip->path).permissions() & fs::perms::others_all, fs::perms::none);
    // The fetched clip is a file of its own that outlives the job, so the test removes it.
    fs::remove(clip->path);
}

TEST_F(VideoJob, AWholeVideoIsStoredAndTheSourceStays) {
    // Must come before `job()`, which reads the mode into `local_only`; a later change would not
    // affect the job.
    mode(settings::CaseStorageMode::LocalOnly);
    const app::CaseMediaOutcome out = app::case_media_job(job(source(), std::nullopt));
    EXPECT_TRUE(out.stored);
    EXPECT_FALSE(out.error);
    EXPECT_TRUE(fs::exists(source()));
    EXPECT_FALSE(cases::sync::has_queued_case("case-1"));
    EXPECT_EQ(cloud_.request_count(), 0u);
    auto bytes = app::case_media_store()->load_media_bytes(std::nullopt, "case-1", "clip-1", "video_clip");
    ASSERT_TRUE(bytes) << bytes.error();
    // With no clip range the whole file is stored, so its size equals the source's. Only the
    // length is compared, not the content.
    EXPECT_EQ(bytes->size(), fs::file_size(source()));
}

TEST_F(VideoJob, NothingIsRecordedWhenTheMediaCannotBeMade) {
    struct Case {
        const char* name;
        fs::path source;
        std::optional<recording::ClipRange> clip;
    };
    // The first row fails because there is no file to read. The second asks for frames 900 to 950,
    // which at 30 fps begin at 30 s, while the video ends at 10 s after 300 frames.
    const Case cases[] = {
        {"vanished source", *videos_ / "gone.mp4", std::nullopt},
        {"segment beyond the end", source(), recording::ClipRange{900, 950, 30}},
    };
    for (const Case& c : cases) {
        const uint32_t before = app::save_jobs_in_flight().load();
        auto started = app::start_case_media_job(job(c.source, c.clip));
        auto result = started.wait_for(std::chrono::seconds(20));
        // Two layers are tested before `(*result)->` reads through them: the wait may end without
        // a result, and the result itself may be empty.
        ASSERT_TRUE(result && *result) << c.name;
        EXPECT_FALSE((*result)->stored) << c.name;
        EXPECT_TRUE((*result)->error) << c.name;
        // Read as soon as the result arrives, so a failed job too has to lower the counter before
        // it hands its result over.
        EXPECT_EQ(app::save_jobs_in_flight().load(), before) << c.name;
        // A failed job leaves neither a mirror record nor a queued case; otherwise the case would
        // list a clip that has no bytes behind it.
        EXPECT_EQ(mirrored_media(), 0u) << c.name;
        EXPECT_FALSE(cases::sync::has_queued_case("case-1")) << c.name;
    }
    // No job stored the clip and no case was delivered, so the fetch has neither local bytes nor a
    // cloud copy to turn to.
    auto fetched = app::clip_fetch_job({"case-1", std::nullopt, "clip-1", 2000});
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error(), "media not local and case not delivered yet");
}

// A screenshot save and a clip of one case, the clip started while the save still ran: whichever
// job finishes last, the stored case keeps the screenshot's capture and the clip (local-only
// storage, where the mirror's record is all there is).
TEST_F(VideoJob, ASaveAndAClipOfOneCaseKeepBothWhicheverEndsLast) {
    mode(settings::CaseStorageMode::LocalOnly);
    // The jobs run one after the other, but both are built before either runs. Each therefore
    // holds a detail taken before the other's result was written, as if they had overlapped.
    for (const bool clip_first : {true, false}) {
        SCOPED_TRACE(clip_first ? "clip ends first" : "save ends first");
        {
            std::lock_guard lock(mirror->mutex);
            // Removes the record of the previous round, so the second order cannot pass on what
            // the first one left. The inner block releases the mutex before the jobs need it.
            ASSERT_TRUE(mirror->connection.exec("DELETE FROM case_details"));
        }
        app::CurrentCase c;
        c.case_uuid = "case-1";
        c.plate = "ABC1D23";
        c.captures.push_back({"cap-2", "shot-2", std::nullopt, std::nullopt});
        // This detail lists only cap-2 and knows nothing of the clip. When the clip ends first,
        // saving it must merge with the stored record; writing it over the record would drop
        // vcap-1.
        app::ScreenshotSaveJob save = screenshot_save("case-1", "cap-2", "shot-2", c.to_case_detail());

        // The clip job starts from the open case, which lists the save's capture already.
        open_case.captures = c.captures;
        app::CaseMediaJob clip = job(source(), std::nullopt);

        if (clip_first) {
            EXPECT_TRUE(app::case_media_job(std::move(clip)).stored);
            EXPECT_FALSE(app::screenshot_save_job(std::move(save)).error);
        } else {
            EXPECT_FALSE(app::screenshot_save_job(std::move(save)).error);
            EXPECT_TRUE(app::case_media_job(std::move(clip)).stored);
        }
        std::lock_guard lock(mirror->mutex);
        const auto details = cases::mirror::load_case_details_on(mirror->connection, cases::mirror::CaseDetailFilter::All);
        ASSERT_EQ(details.size(), 1u);
        std::map<std::string, std::vector<std::string>> media;
        for (const auto& capture : details[0].captures) {
            for (const auto& m : capture.media) media[capture.client_uuid].push_back(m.client_uuid);
        }
        // Comparing lists of ids, not just their presence, also catches a medium recorded twice or
        // under the wrong capture.
        EXPECT_EQ(media, (std::map<std::string, std::vector<std::string>>{{"cap-2", {"shot-2"}}, {"vcap-1", {"clip-1"}}}));
    }
}

// The first request whose method is POST and that `matches`; SIZE_MAX when none.
template <class Match>
size_t first_post(const std::vector<test_support::FakeCloud::Received>& requests, Match matches) {
    for (size_t i = 0; i < requests.size(); ++i) {
        // The method is tested first, so `matches` may parse the body as JSON without meeting
        // requests of other methods.
        if (requests[i].method == "POST" && matches(requests[i])) return i;
    }
    return SIZE_MAX;
}

// A capture saved into the open case, a clip sent and a whole video added: the case's POST that
// lists the capture reaches the cloud before the start of the capture's media upload, also for a
// case the cloud has had for a while (its id known, so the media drain does not wait for it)
// and while another case drain pass runs (the job's own case drain then only asks for a rerun).
TEST_F(VideoJob, MediaGoAfterTheCaseThatListsTheirCapture) {
    struct Case {
        const char* name;
        bool screenshot;
        std::optional<recording::ClipRange> clip;
    };
    const Case table[] = {
        {"capture saved", true, std::nullopt},
        {"clip sent", false, recording::ClipRange{30, 89, 30}},
        {"whole video added", false, std::nullopt},
    };
    int n = 0;
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        // Each round has ids of its own, so a request from an earlier round cannot satisfy this
        // round's searches.
        const std::string id = std::to_string(++n);
        const std::string case_uuid = "case-o" + id, capture = "cap-o" + id, media_id = "media-o" + id;

        cases::CasePayload earlier;
        earlier.client_uuid = case_uuid;
        earlier.status = "saved";
        // The first delivery lists a different capture on purpose: it gives the case a server id,
        // but its POST must not count as the one that lists `capture`.
        earlier.captures.push_back({"cap-earlier-" + id, "screenshot", std::nullopt, std::nullopt});
        ASSERT_TRUE(cases::sync::enqueue_case_payload(earlier));
        cases::sync::drain_case_outbox();
        const auto server_id = cases::sync::delivered_external_id(case_uuid);
        ASSERT_TRUE(server_id);

        // Another case's pass holds the case drain while the job runs.
        cases::CasePayload other;
        other.client_uuid = "busy-" + id;
        other.status = "saved";
        ASSERT_TRUE(cases::sync::enqueue_case_payload(other));
        // Scripted after the earlier case has gone out, so the slow reply is left for the busy
        // case. Its 700 ms keep that pass occupied while the job below runs.
        cloud_.script("POST", "/cases",
                      {.status = 201,
                       .body = R"({"externalId":"srv-busy-)" + id + R"(","clientUuid":"busy-)" + id + R"(","status":"saved"})",
                       .delay_ms = 700});
        std::thread busy([] { cases::sync::drain_case_outbox(); });
        // The job may start only once the busy request has arrived; before that the other pass
        // might not hold the drain yet, and the overlap would go untested.
        ASSERT_TRUE(test_support::wait_until([&] {
            const auto requests = cloud_.requests();
            return first_post(requests, [&](const auto& r) { return r.body.find(other.client_uuid) != std::string::npos; }) !=
                   SIZE_MAX;
        })) << "the other pass sent nothing";

        if (c.screenshot) {
            app::CurrentCase open;
            open.case_uuid = case_uuid;
            open.captures.push_back({capture, media_id, std::nullopt, std::nullopt});
            app::ScreenshotSaveJob save = screenshot_save(case_uuid, capture, media_id, open.to_case_detail());
            EXPECT_FALSE(app::screenshot_save_job(std::move(save)).error);
        } else {
            // The open case is changed before `job()` copies it; the capture and media, which
            // `job()` fills with fixed ids, are replaced afterwards.
            open_case.case_uuid = case_uuid;
            open_case.video_capture_uuid = capture;
            open_case.clips = {{media_id, capture, 2000}};
            app::CaseMediaJob j = job(source(), c.clip);
            j.save.sent_capture = cases::CapturePayload{capture, "video", std::nullopt, std::nullopt};
            j.media = {media_id, case_uuid, capture, "video_clip", "video/mp4", 2000};
            EXPECT_TRUE(app::case_media_job(std::move(j)).stored);
        }
        busy.join();
        // The job's return says only that the media are stored; the upload goes on in the
        // background, so the test waits for its confirmation.
        ASSERT_TRUE(test_support::wait_until([&] {
            const auto m = cloud_.media();
            return m.contains(media_id) && m.at(media_id).confirmed;
        })) << "the media were not uploaded";
        // Lets running passes finish, so the request list is settled and the next round does not
        // start with this round's drain still active.
        ASSERT_TRUE(test_support::wait_until([] { return cases::sync::drain_passes_running() == 0; }));

        const auto requests = cloud_.requests();
        const size_t case_post = first_post(requests, [&](const auto& r) {
            if (r.target != "/cases") return false;
            const auto body = nlohmann::json::parse(r.body);
            // The earlier and the busy case are posted to the same target, so only the capture id
            // in the body tells the wanted POST apart.
            for (const auto& cap : body.at("captures")) {
                if (cap.at("clientUuid") == capture) return true;
            }
            return false;
        });
        const size_t media_start = first_post(requests, [&](const auto& r) {
            const auto& s = r.segments;
            // An upload starts in one of two ways: cases/ID/media/presign, or
            // cases/ID/media/multipart/start with five segments. The size is tested first so that
            // no index runs past the end.
            const bool start = s.size() >= 4 && s[0] == "cases" && s[2] == "media" &&
                               (s[3] == "presign" || (s.size() == 5 && s[3] == "multipart" && s[4] == "start"));
            return start && nlohmann::json::parse(r.body).at("mediaClientUuid") == media_id;
        });
        ASSERT_NE(case_post, SIZE_MAX);
        // Needed before the comparison: SIZE_MAX is larger than any index, so a missing upload
        // would otherwise pass as one that came later.
        ASSERT_NE(media_start, SIZE_MAX);
        EXPECT_LT(case_post, media_start);
        // The upload is addressed by the server id known before the job, which shows that it did
        // not have to wait for a new one.
        EXPECT_EQ(requests[media_start].segments[1], *server_id);
    }
}

TEST(ClipLength, TheRecordedDurationStandsInForMissingBoxes) {
    test_support::TempDir dir;
    const fs::path not_mp4 = dir / "clip.mp4";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is measured.
    std::ofstream(not_mp4) << "no boxes here";
    auto a = app::measure_clip(not_mp4, 2500);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->fps, 30u);
    // With no boxes to read, 30 fps is assumed: 2500 ms × 30 / 1000 = 75 frames.
    EXPECT_EQ(a->frames, 75u);
    auto b = app::measure_clip(not_mp4, 10);
    ASSERT_TRUE(b);
    // 10 ms at 30 fps is 0.3 of a frame; the result is held at one frame at least.
    EXPECT_EQ(b->frames, 1u);
    // With neither boxes nor a recorded duration there is nothing to measure by, so the call fails
    // instead of guessing a length.
    auto c = app::measure_clip(not_mp4, std::nullopt);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error(), "could not determine clip length");
}

}  // namespace
