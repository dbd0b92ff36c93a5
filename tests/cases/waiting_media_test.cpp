// A picture whose upload the cloud asks to wait for (a 429 and its fifteen minutes) keeps only its
// own files: the case's text, delivered already, is not held back by it. Another computer's later
// save reaches the browser and the open here, the copy filed keeps the picture listed in its
// capture, and the picture goes once the wait is over.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cases/api/failure_marker.hpp"
#include "cases/media/media_side_install.hpp"
#include "cases/media/outbox.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/read_jobs.hpp"
#include "cases/sync/vehicle_fetch.hpp"
#include "cloud_fixture.hpp"
#include "settings/store.hpp"

namespace {

namespace sync = cases::sync;
namespace m = cases::mirror;

// These ids tie the local record, the staged picture and the cloud's copy together, and the checks
// look each of them up by the same value.
constexpr const char* kCase = "case-with-a-waiting-picture";
constexpr const char* kCapture = "capture-with-a-waiting-picture";
constexpr const char* kPicture = "picture-that-waits";
constexpr const char* kPlate = "PIC1A11";
constexpr const char* kProblem = "prob-picture";

// Runs the save, drain and refresh code against the scripted cloud, with cloud storage switched on
// and the real media side installed. Tests read the outcome from the mirror on disk, from the
// messages the jobs send and from the cloud's own state.
class WaitingPicture : public cases_test::CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
        cloud_.derive_vehicles_from_cases();
        cloud_.answer_case_fetches();
        cases::media::install_media_side();
    }
    void TearDown() override {
        // The installed media side outlives a single test, so it is replaced with an empty one
        // before the base fixture is torn down.
        sync::set_media_side({});
        CloudTest::TearDown();
    }

    // A save as the save job makes it: the record and rows, the picture staged, the payload queued.
    void save_with_picture() {
        cases::CaseDetail d;
        d.client_uuid = kCase;
        d.status = "saved";
        d.plate = kPlate;
        d.symptom = "noise";
        d.problem_client_uuid = kProblem;
        d.problem_label = "Falha";
        // The local record lists the picture inside its capture, whereas the payload queued below
        // names the capture with an empty media list. Until the upload, this record is what ties
        // the picture to its capture.
        d.captures.push_back({kCapture, "screenshot", std::nullopt, {{kPicture, "screenshot", std::nullopt}}});
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        ASSERT_TRUE(m::upsert_case_detail(*db, d));
        ASSERT_TRUE(m::upsert_case_rows(*db, d));
        const cases::MediaMeta picture{kPicture, kCase, kCapture, "screenshot", "image/png", std::nullopt};
        ASSERT_TRUE(cases::media_outbox::stage(*cases::media_outbox::dir(), picture, std::vector<uint8_t>(64, 7)));
        cases::CasePayload p;
        p.client_uuid = kCase;
        p.status = "saved";
        p.plate = kPlate;
        p.symptom = d.symptom;
        p.problem = cases::ProblemPayload{kProblem, "Falha", std::nullopt};
        p.captures.push_back({kCapture, "screenshot", {}});
        ASSERT_TRUE(sync::enqueue_case_payload(p));
    }
    // Opens the mirror afresh on each call, so it returns what the jobs have stored by then. The
    // result is empty when the mirror cannot be opened or holds no such case.
    static std::optional<cases::CaseDetail> here() {
        auto db = cases::cloud_env()->open_mirror();
        if (!db) return std::nullopt;
        for (cases::CaseDetail& d : m::load_case_details_on(*db, m::CaseDetailFilter::All)) {
            if (d.client_uuid == kCase) return std::move(d);
        }
        return std::nullopt;
    }
    // The media the record here lists in the picture's capture.
    static std::vector<std::string> listed_media() {
        // Stays empty when the record or the capture is missing, so comparing it with exactly one
        // id catches a lost capture, a lost picture and a duplicate alike.
        std::vector<std::string> ids;
        if (const auto d = here()) {
            for (const auto& c : d->captures) {
                if (c.client_uuid != kCapture) continue;
                for (const auto& media : c.media) ids.push_back(media.client_uuid);
            }
        }
        return ids;
    }
    static m::SharedConnection shared_mirror() {
        auto shared = std::make_shared<m::SharedMirror>();
        shared->connection = std::move(*cases::cloud_env()->open_mirror());
        return shared;
    }
};

TEST_F(WaitingPicture, AnotherComputersLaterSaveIsShownAndThePictureGoesLaterInItsCapture) {
    // An ASSERT inside a helper only leaves the helper. This wrapper stops the test as well, so
    // nothing below runs on a half-made save.
    ASSERT_NO_FATAL_FAILURE(save_with_picture());
    // The text has to be delivered first: the cloud's id for the case comes from this drain and is
    // part of the presign path scripted next.
    ASSERT_EQ(sync::drain_case_outbox(), 1u);
    const std::string id = sync::delivered_external_id(kCase).value_or("");
    ASSERT_FALSE(id.empty());
    // The refusal comes at the presign request, before the picture's bytes are sent, so the drain
    // starts the wait and leaves the picture in the outbox.
    cloud_.script("POST", "/cases/" + id + "/media/presign", {.status = 429});
    sync::drain_media_outbox();
    ASSERT_TRUE(sync::media_backoff_active());
    ASSERT_EQ(cases::media_outbox::pending_count(), 1u) << "the picture no longer waits";
    // Clears the pending retry and the failure marker so neither carries over into the steps
    // below. The wait itself stays in force until its file is removed near the end.
    sync::disarm_retry();
    cases::api::clear_cloud_failure();

    (void)cloud_.post_case({{"clientUuid", kCase}, {"status", "saved"}, {"plate", kPlate},
                            {"symptom", "seen on the other bench"}, {"problem", {{"clientUuid", kProblem}}}});

    auto shared = shared_mirror();
    auto [tx, rx] = util::make_channel<sync::CaseUiMessage>();
    const auto vehicles = sync::fetch_vehicles_with_plate(std::string(kPlate));
    ASSERT_TRUE(vehicles && vehicles->vehicles.size() == 1u);
    // The job is called directly and posts its answer to the channel before returning, so
    // `try_recv` finds it without waiting.
    sync::vehicle_detail_job(tx, 1, vehicles->vehicles.front().external_id, shared, false);
    auto looked = rx.try_recv();
    ASSERT_TRUE(looked.has_value());
    const auto* detail = std::get_if<sync::VehicleDetailLoadedMessage>(&*looked.value);
    ASSERT_TRUE(detail && detail->result);
    // Collects every diagnostic of this case across all problems. Comparing with a one-element
    // list fails when the case is absent or shown twice, not only when its text is old.
    std::vector<std::string> shown;
    for (const auto& p : detail->result->problems) {
        for (const auto& g : p.diagnostics) {
            if (g.client_uuid == kCase) shown.push_back(g.symptom.value_or(""));
        }
    }
    EXPECT_EQ(shown, std::vector<std::string>{"seen on the other bench"}) << "the browser shows this computer's text";

    // The hash is taken from the record as it is stored at this moment, after the vehicle detail
    // job has run, so the refresh compares the cloud's copy with what is really here.
    sync::refresh_case_job(tx, shared, id, 2, here()->content_hash(), kCase);
    auto opened = rx.try_recv();
    ASSERT_TRUE(opened.has_value());
    const auto* refreshed = std::get_if<sync::CaseRefreshMessage>(&*opened.value);
    ASSERT_TRUE(refreshed && refreshed->result);
    EXPECT_FALSE(refreshed->stale) << "the open keeps this computer's text";
    EXPECT_FALSE(refreshed->pending_local);
    EXPECT_EQ(refreshed->result->symptom, "seen on the other bench");
    // The message and the stored record are checked separately, since one could carry the new text
    // without the other.
    EXPECT_EQ(here()->symptom, "seen on the other bench");
    // The cloud's copy lists no picture, so filing it as it came would empty the capture. The
    // local listing has to be carried over while the upload is pending.
    EXPECT_EQ(listed_media(), std::vector<std::string>{kPicture}) << "the copy filed dropped the waiting picture";

    // The wait is over: the picture goes, into the capture the case still lists it in.
    std::filesystem::remove(config_dir() / sync::kMediaBackoffFile);
    sync::drain_media_outbox();
    EXPECT_EQ(cases::media_outbox::pending_count(), 0u);
    const auto media = cloud_.media();
    ASSERT_TRUE(media.contains(kPicture)) << "the picture never went";
    EXPECT_TRUE(media.at(kPicture).confirmed);
    EXPECT_EQ(media.at(kPicture).case_external_id, id);
    // The upload must neither drop the listing nor add the picture a second time.
    EXPECT_EQ(listed_media(), std::vector<std::string>{kPicture});
    // Sending the picture late must not send this computer's older text along with it, so the
    // cloud still holds the other computer's symptom.
    EXPECT_EQ(cloud_.cases().at(kCase).state["symptom"], "seen on the other bench");
}

}  // namespace
