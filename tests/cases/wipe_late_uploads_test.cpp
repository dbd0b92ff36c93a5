// A save in the window that drains the outboxes, made while the other window downloads everything
// before its wipe of the cloud copies, is taken up by that wipe however its uploads land: a
// picture of a new case whose upload ends after the wipe took the case, or before it, stays here
// as a local-only copy, nothing is counted as
// waiting afterwards, and a later push of the local cases sends the case with it; a diagnostic
// saved into whose upload is answered only after the wipe took it loses its server id here again
// and its copy in the cloud. Each window is this test program run again with a child test
// selected, against one fake cloud: the saving window claims the outbox lock and acts on wakes
// with the drains' own wake action; the switching window downloads and then runs the wipe job
// as the user's switch runs it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "cases/media/cache.hpp"
#include "cases/media/cache_meta.hpp"
#include "cases/media/media_side_install.hpp"
#include "cases/media/outbox.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/hydrate.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/media_hold.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/outbox_owner.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/push_local.hpp"
#include "cases/sync/remote_wipe.hpp"
#include "cases/sync/vehicle_ops.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "settings/store_operations.hpp"
#include "support/deadline.hpp"
#include "support/test_child.hpp"
#include "support/two_windows.hpp"
#include "synced_cases.hpp"
#include "util/atomic_file.hpp"
#include "util/channel.hpp"

namespace {

namespace fs = std::filesystem;
namespace sync = cases::sync;
using test_support::mark_stage;
using test_support::stage_marked;

constexpr const char* kSaveVariable = "QRV_WIPE_LATE_SAVE";    // the saving window: what it saves
constexpr const char* kSwitchVariable = "QRV_WIPE_LATE_SWITCH";  // set: the switching window

// A new diagnostic with one picture.
constexpr const char* kNewCase = "case-saved-during-the-download";
constexpr const char* kPicture = "picture-saved-during-the-download";
constexpr const char* kCapture = "capture-saved-during-the-download";
constexpr const char* kNewPlate = "LATE02";
// A diagnostic the cloud holds, saved into.
constexpr const char* kSavedInto = "case-saved-into-during-the-download";
constexpr const char* kSavedIntoPlate = "INTO01";

constexpr const char* kListening = "listening";
constexpr const char* kSaveNow = "save-now";
constexpr const char* kSaved = "saved";
constexpr const char* kPushNow = "push-now";
constexpr const char* kPushed = "pushed";

// A request the fake cloud holds until the test lets it go is not given up meanwhile.
cases::CloudEnv patient_env() {
    cases::CloudEnv env =
        test_support::keyed_cloud_env(test_support::key_from_hex(std::getenv(test_support::kWindowKeyVariable)));
    env.sync_timeout = 2 * test_support::kPatience;
    env.media_timeout = 2 * test_support::kPatience;
    return env;
}

// A save as the save job makes it in cloud storage: the case held from before its picture is
// staged until its payload is queued, its record written, then the vehicle, case and media
// drains run on the save's worker.
bool save(const cases::CaseDetail& detail, const std::optional<cases::MediaMeta>& picture) {
    sync::CaseMediaHoldAllWindows hold(detail.client_uuid);
    if (picture) {
        const auto folder = cases::media_outbox::dir();
        const std::string bytes = "\x89PNG picture bytes";
        if (!folder || !cases::media_outbox::stage(*folder, *picture,
                                                   cases::crypto::ByteView(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                                           bytes.size()))) {
            return false;
        }
    }
    auto db = cases::cloud_env()->open_mirror();
    if (!db || !cases::mirror::upsert_case_detail(*db, detail) || !cases::mirror::upsert_case_rows(*db, detail)) return false;
    cases::CasePayload payload;
    payload.client_uuid = detail.client_uuid;
    payload.status = "saved";
    payload.plate = detail.plate;
    for (const cases::CaseCaptureDetail& c : detail.captures) payload.captures.push_back({c.client_uuid, c.kind, {}});
    if (!sync::enqueue_case_payload(payload)) return false;
    hold.release();
    // The save job's worker runs them; the save is made by now.
    std::thread([] {
        sync::drain_vehicle_outbox();
        sync::drain_case_outbox();
        sync::drain_media_outbox();
    }).detach();
    return true;
}

cases::CaseDetail new_case() {
    cases::CaseDetail d;
    d.client_uuid = kNewCase;
    d.status = "saved";
    d.plate = kNewPlate;
    d.captures.push_back({kCapture, "screenshot", std::nullopt, {}});
    return d;
}

cases::MediaMeta picture() { return {kPicture, kNewCase, kCapture, "screenshot", "image/png", std::nullopt}; }

// The window that drains the outboxes, where the other window's switch is woken to send its
// deletions: it saves when the parent says so (a new case with a picture, or into the case the
// cloud holds), and later, asked, pushes the local cases as a switch back to cloud storage does.
// Exit codes: 10 it found the outbox lock held, 11 the save failed, 12 the push was deferred.
TEST(WipeLateUploadsChild, SavingWindow) {
    const char* what = std::getenv(kSaveVariable);
    if (!test_support::in_window_child() || what == nullptr) {
        GTEST_SKIP() << "runs only as the saving window of the wipe's late uploads test";
    }
    cases::set_cloud_env(patient_env());
    cases::media::install_media_side();
    settings::load_settings();
    if (!sync::claim_outboxes(test_support::window_config_dir())) std::_Exit(10);
    sync::listen_for_outbox_wakes(sync::start_all_drains);
    mark_stage(kListening);
    while (!stage_marked(kSaveNow)) (void)test_support::wait_until([] { return stage_marked(kSaveNow); });
    bool saved = false;
    if (std::string_view(what) == "picture") {
        saved = save(new_case(), picture());
    } else {
        auto db = cases::cloud_env()->open_mirror();
        auto here = db ? cases::mirror::load_case_details_on(*db, cases::mirror::CaseDetailFilter::All)
                       : std::vector<cases::CaseDetail>();
        const auto it = std::ranges::find(here, std::string(kSavedInto), &cases::CaseDetail::client_uuid);
        if (it != here.end()) {
            cases::CaseDetail edited = *it;
            edited.symptom = "stalls when warm";
            saved = save(edited, std::nullopt);
        }
    }
    if (!saved) std::_Exit(11);
    mark_stage(kSaved);
    while (!stage_marked(kPushNow)) (void)test_support::wait_until([] { return stage_marked(kPushNow); });
    settings::save_case_storage_mode(settings::CaseStorageMode::CloudSync);
    if (!std::holds_alternative<sync::PushDone>(sync::push_local_cases(false))) std::_Exit(12);
    sync::kick_all_drains();
    mark_stage(kPushed);
    for (;;) ::pause();
}

// The window where the user switches to local-only storage with the cloud copy deleted: it does
// not drain, has shown media (its cache's index is loaded), downloads everything and runs the
// wipe job as the switch runs them. Exit codes: 10 it claimed the outbox lock, 11 the download
// did not end done, 12 no report, 13 the wipe left uploads it could not take up.
TEST(WipeLateUploadsChild, SwitchingWindow) {
    if (!test_support::in_window_child() || std::getenv(kSwitchVariable) == nullptr) {
        GTEST_SKIP() << "runs only as the switching window of the wipe's late uploads test";
    }
    cases::set_cloud_env(patient_env());
    cases::media::install_media_side();
    settings::load_settings();
    if (sync::claim_outboxes(test_support::window_config_dir())) std::_Exit(10);
    (void)cases::media_cache::is_cached(kPicture);
    auto [progress, hydrated] = util::make_channel<sync::HydrateReport>();
    sync::hydrate_local_store(std::move(progress), std::make_shared<std::atomic<bool>>(false));
    std::optional<sync::HydrateReport> last;
    for (auto next = hydrated.try_recv(); next.has_value(); next = hydrated.try_recv()) last = *next.value;
    if (!last || !std::holds_alternative<sync::HydrateDone>(*last)) std::_Exit(11);
    auto [reports, report] = util::make_channel<sync::WipeReport>();
    sync::wipe_remote_job(std::move(reports), sync::WipeStart::Switch);
    const auto wiped = report.try_recv().value;
    if (!wiped) std::_Exit(12);
    std::_Exit(wiped->unsettled ? 13 : 0);
}

// The picture's record in the media cache folder, as every window reads it.
std::optional<cases::media_cache::CacheMeta> cached_picture(const fs::path& config) {
    const auto text = util::read_file(config / cases::media_cache::kDirName / (sync::record_file_id(kPicture) + ".json"),
                                      1 << 16);
    if (!text) return std::nullopt;
    auto meta = cases::media_cache::CacheMeta::from_json(*text);
    if (!meta) return std::nullopt;
    return *meta;
}

std::optional<cases::CaseDetail> case_here(const std::string& uuid) {
    const auto here = cases_test::mirror_cases();
    const auto it = std::ranges::find(here, uuid, &cases::CaseDetail::client_uuid);
    if (it == here.end()) return std::nullopt;
    return *it;
}

// How the picture's upload lands beside the wipe.
enum class Picture : uint8_t {
    EndsAfterTheWipeTookItsCase,  // its start held until the wipe took the case
    EndsBeforeTheWipeTookItsCase,  // cached as a copy of the cloud's in the saving window first
};

struct LatePicture {
    const char* name;
    Picture picture;
};

void PrintTo(const LatePicture& p, std::ostream* os) { *os << p.name; }

class WipeLateUploads : public ::testing::TestWithParam<LatePicture> {
protected:
    void TearDown() override {
        cases::set_cloud_env(cases::CloudEnv::system());
        settings::update([&](settings::Settings& s) { s = settings_before_; });
    }

    // The world of both windows: synced cases in the cloud and here, the cloud filing posted cases
    // under their vehicles.
    void make_world() {
        ASSERT_TRUE(w_.ready());
        cases::set_cloud_env(test_support::keyed_cloud_env(w_.key));
        ASSERT_NO_FATAL_FAILURE(cases_test::put_synced_cases(w_.cloud, 20, true));
        w_.cloud.derive_vehicles_from_cases();
    }

    // The download's look at the vehicle list: the saving window saves meanwhile, and `also`
    // holds the download until it is true.
    void save_during_the_download(std::function<bool()> also = {}) {
        w_.cloud.script("GET", "/cases/vehicles", {.hold = [this, also] {
                                                       w_.mark_for_children(kSaveNow);
                                                       saved_ = test_support::wait_until([this] { return fs::exists(w_.marks / kSaved); });
                                                       if (also) also_ = test_support::wait_until(also);
                                                   },
                                                   .apply = true});
    }

    // Both windows run: the saving one first, then the switching one to its end.
    void run(const char* what) {
        saving_.emplace("WipeLateUploadsChild.SavingWindow", w_.variables(kSaveVariable, what));
        ASSERT_TRUE(w_.reached(*saving_, kListening)) << "the saving window never listened";
        test_support::TestChild switching("WipeLateUploadsChild.SwitchingWindow", w_.variables(kSwitchVariable, "1"));
        const auto switched = switching.wait(test_support::kRunLimit);
        ASSERT_TRUE(switched) << switched.error();
        ASSERT_TRUE(saved_) << "the saving window never saved";
        ASSERT_TRUE(also_) << "the download was never let go";
        ASSERT_TRUE(switched->exited_normally() && switched->code == 0) << "code " << switched->code;
        ASSERT_TRUE(saving_->running()) << "the saving window ended";
    }

    // Every deletion the wipe queued has gone out, and nothing is counted as waiting.
    void expect_settled() {
        const bool settled = test_support::wait_until([] {
            const auto dir = sync::delete_outbox_dir();
            const auto left = dir ? sync::load_tombstones(*dir) : util::Result<std::vector<sync::TombstoneEntry>>();
            return dir && left && left->empty() && sync::scan_outboxes() == 0;
        });
        EXPECT_TRUE(settled) << "changes are still counted as waiting: " << sync::scan_outboxes();
        EXPECT_FALSE(sync::wipe_marked());
    }

    test_support::TwoWindows w_;
    std::optional<test_support::TestChild> saving_;
    std::atomic<bool> saved_{false};
    std::atomic<bool> also_{true};
    settings::Settings settings_before_ = settings::get();
};

TEST_P(WipeLateUploads, APictureOfANewCaseStaysHereAndGoesWithItsPush) {
    const Picture how = GetParam().picture;
    ASSERT_NO_FATAL_FAILURE(make_world());
    const fs::path config = w_.config;
    const auto taken = [] {
        const auto c = case_here(kNewCase);
        return c && c->external_id.empty() && !sync::delivered_external_id(kNewCase);
    };
    // The case's POST is the cloud's first: its copy is "srv-1". The picture's upload, already
    // sent to that copy, starts only once the wipe has taken the case; the download goes on only
    // once that upload is under way, or a slow saving window would find its case taken before it
    // sent the picture at all.
    std::atomic<bool> presigning{false};
    std::atomic<bool> held{false};
    if (how == Picture::EndsAfterTheWipeTookItsCase) {
        w_.cloud.script("POST", "/cases/srv-1/media/presign", {.hold = [&] {
                                                                    presigning = true;
                                                                    held = test_support::wait_until(taken);
                                                                },
                                                                .apply_late = true});
    }
    save_during_the_download(how == Picture::EndsBeforeTheWipeTookItsCase
                                 ? std::function<bool()>([config] { return cached_picture(config).has_value(); })
                                 : std::function<bool()>([&presigning] { return presigning.load(); }));
    ASSERT_NO_FATAL_FAILURE(run("picture"));
    if (how == Picture::EndsAfterTheWipeTookItsCase) {
        ASSERT_TRUE(test_support::wait_until([&] { return held.load(); })) << "the picture's upload was never held";
    }

    expect_settled();
    const auto here = case_here(kNewCase);
    ASSERT_TRUE(here) << "the case saved during the download is gone from here";
    EXPECT_EQ(here->external_id, "") << "it keeps the server id of a deleted copy";
    EXPECT_FALSE(w_.cloud.cases().contains(kNewCase)) << "its copy stays in the cloud";
    // The saving window's media drain files the picture once its upload has ended.
    (void)test_support::wait_until([&] {
        const auto cached = cached_picture(config);
        return cached && cached->local_only && cases::media_outbox::pending_count() == 0;
    });
    const auto cached = cached_picture(config);
    ASSERT_TRUE(cached) << "the picture is not kept on this computer";
    EXPECT_TRUE(cached->local_only) << "the picture is kept as a copy of a cloud copy that is gone";
    EXPECT_EQ(cases::media_outbox::pending_count(), 0u) << "the picture still waits to go";

    // Back to cloud storage in the window that drains: its push sends the case with its picture.
    w_.mark_for_children(kPushNow);
    ASSERT_TRUE(w_.reached(*saving_, kPushed)) << "the push did not run";
    const bool sent = test_support::wait_until([this] {
        const auto stored = w_.cloud.cases();
        const auto c = stored.find(kNewCase);
        const auto media = w_.cloud.media();
        const auto m = media.find(kPicture);
        return c != stored.end() && m != media.end() && m->second.confirmed &&
               m->second.case_external_id == c->second.external_id;
    });
    EXPECT_TRUE(sent) << "the push sent the case without its picture";
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, WipeLateUploads,
    ::testing::Values(LatePicture{"EndsAfterTheWipeTookItsCase", Picture::EndsAfterTheWipeTookItsCase},
                      LatePicture{"EndsBeforeTheWipeTookItsCase", Picture::EndsBeforeTheWipeTookItsCase}),
    [](const ::testing::TestParamInfo<LatePicture>& info) { return std::string(info.param.name); });

class WipeLateSaveInto : public WipeLateUploads {};

// The case the cloud holds by its client uuid (a repeated POST is answered with its id), filed
// here and in the delivered-cases map under that id.
std::string put_case_the_cloud_holds(test_support::FakeCloud& cloud) {
    httplib::Client client(cloud.base_url());
    const nlohmann::json body = {{"clientUuid", kSavedInto}, {"status", "saved"}, {"plate", kSavedIntoPlate}};
    const auto posted = client.Post("/cases", {{"Authorization", std::string("Bearer ") + test_support::kWindowToken}},
                                    body.dump(), "application/json");
    if (!posted || posted->status != 201) return {};
    const std::string id = nlohmann::json::parse(posted->body).value("externalId", "");
    cases::CaseDetail d;
    d.client_uuid = kSavedInto;
    d.external_id = id;
    d.status = "saved";
    d.plate = kSavedIntoPlate;
    auto db = cases::cloud_env()->open_mirror();
    if (id.empty() || !db || !cases::mirror::upsert_case_detail(*db, d) || !cases::mirror::upsert_case_rows(*db, d)) {
        return {};
    }
    sync::mark_case_delivered(kSavedInto, id);
    cloud.put_case_detail(id, d.to_json());
    return id;
}

TEST_F(WipeLateSaveInto, TheCaseLosesItsServerIdAndItsCopy) {
    ASSERT_NO_FATAL_FAILURE(make_world());
    const std::string id = put_case_the_cloud_holds(w_.cloud);
    ASSERT_FALSE(id.empty());
    save_during_the_download();
    // The upload of the save is stored and answered only once the wipe has taken the case: its
    // delivery writes the server id back here.
    std::atomic<bool> held{false};
    w_.cloud.script("POST", "/cases", {.hold = [&] {
                                           held = test_support::wait_until([] {
                                               const auto c = case_here(kSavedInto);
                                               return c && c->external_id.empty();
                                           });
                                       },
                                       .apply_late = true});
    ASSERT_NO_FATAL_FAILURE(run("into"));
    ASSERT_TRUE(held) << "the wipe never took the case while its upload was held";

    expect_settled();
    const auto here = case_here(kSavedInto);
    ASSERT_TRUE(here) << "the case saved into is gone from here";
    EXPECT_EQ(here->external_id, "") << "it keeps the server id of a deleted copy";
    EXPECT_EQ(here->symptom, std::optional<std::string>("stalls when warm")) << "the save is lost";
    EXPECT_EQ(sync::delivered_external_id(kSavedInto), std::nullopt);
    EXPECT_FALSE(w_.cloud.cases().contains(kSavedInto)) << "its copy stays in the cloud";
}

}  // namespace
