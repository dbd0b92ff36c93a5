// A backup made while an edit of a diagnostic waited to upload (the cloud answered 503 to it),
// restored with Merge on a new computer (this test program run again with a fresh configuration
// folder, store and key, against the same fake cloud), which imports it with the backup job and
// sends what the job's push queues: the edit and its picture reach the cloud and stand there and
// on the new computer, the picture the cloud held already is not sent again. Where another
// computer saved the diagnostic after the backup's last delivery, the cloud's copy stands on both;
// and a backup that says nothing of its cases' uploads (the previous release's) reads as one whose
// versions were all delivered.

#include <gtest/gtest.h>

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "cases/api/account.hpp"
#include "cases/backup/backup_job.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/media/media_side_install.hpp"
#include "cases/media/outbox.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/open.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/media_hold.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/push_local.hpp"
#include "cases/sync/restore_queue.hpp"
#include "backup_job_outcome.hpp"
#include "cloud_fixture.hpp"
#include "settings/settings_file.hpp"
#include "settings/store_operations.hpp"
#include "support/crash_child_env.hpp"
#include "support/deadline.hpp"
#include "support/test_child.hpp"

namespace {

namespace fs = std::filesystem;
namespace sync = cases::sync;
namespace bk = cases::backup;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kPackageVariable = "QRV_RESTORE_WAITING_PACKAGE";
constexpr const char* kKeyVariable = "QRV_RESTORE_WAITING_KEY";
constexpr const char* kToken = "restore-token";

constexpr const char* kCase = "case-waiting-edit";
constexpr const char* kPlate = "WAIT01";
constexpr const char* kProblem = "prob-waiting-edit";
constexpr const char* kFirstShot = "shot-delivered";
constexpr const char* kEditShot = "shot-of-the-edit";

cases::MediaMeta picture(const std::string& id, const std::string& capture) {
    return {id, kCase, capture, "screenshot", "image/png", std::nullopt};
}

// The diagnostic as the first save leaves it: one capture with a drawing and its picture; the
// edit adds a capture with a picture of its own and changes the conclusion.
cases::CaseDetail first_version() {
    cases::CaseDetail d;
    d.client_uuid = kCase;
    d.status = "saved";
    d.plate = kPlate;
    d.problem_client_uuid = kProblem;
    d.problem_label = "noise";
    d.symptom = "rattle";
    d.conclusion = "loose shield";
    cases::CaseCaptureDetail cap{"cap-1", "screenshot", std::nullopt, {{kFirstShot, "screenshot", std::nullopt}}};
    cap.annotations = cases::JsonTree::from_value(*util::json::parse_strict(R"({"arrows":[1,2]})"));
    d.captures.push_back(std::move(cap));
    return d;
}
cases::CaseDetail edited_version() {
    cases::CaseDetail d = first_version();
    d.conclusion = "belt replaced";
    d.captures.push_back({"cap-2", "screenshot", std::nullopt, {{kEditShot, "screenshot", std::nullopt}}});
    return d;
}

// A save as the save job makes it in cloud storage: the case held from before its picture is
// staged until its payload is queued, then the drains run.
void save(const cases::CaseDetail& d, const cases::MediaMeta& shot) {
    sync::CaseMediaHoldAllWindows hold(d.client_uuid);
    const auto folder = cases::media_outbox::dir();
    ASSERT_TRUE(folder);
    const std::string bytes = "\x89PNG " + shot.media_client_uuid;
    ASSERT_TRUE(cases::media_outbox::stage(
        *folder, shot, cases::crypto::ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
    auto db = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(db);
    ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, d));
    ASSERT_TRUE(cases::mirror::upsert_case_rows(*db, d));
    ASSERT_TRUE(sync::enqueue_case_payload(sync::payload_of_local_case(d)));
    hold.release();
    sync::kick_all_drains();
}

// The package as the release before wrote it: its case records without the "upload" member.
void drop_upload_members(const fs::path& package) {
    int err = 0;
    zip_t* za = zip_open(package.c_str(), 0, &err);
    ASSERT_NE(za, nullptr);
    zip_file_t* f = zip_fopen(za, "dados.json", 0);
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[4096];
    for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    zip_fclose(f);
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text);
    for (auto& c : doc["cases"]) {
        ASSERT_TRUE(c.contains("upload")) << "this release writes the member";
        c.erase("upload");
    }
    const std::string out = doc.dump(2);
    void* copy = std::malloc(out.size());
    std::memcpy(copy, out.data(), out.size());
    zip_source_t* src = zip_source_buffer(za, copy, out.size(), 1);
    ASSERT_GE(zip_file_replace(za, zip_name_locate(za, "dados.json", 0), src, 0), 0);
    ASSERT_EQ(zip_close(za), 0);
}

// The new computer: imports the package with Merge as the settings window runs the job (which
// queues and sends what it restored), then waits until nothing is left to send.
// Exit codes: 10 the import failed, 11 something still waits.
TEST(RestoreWaitingEditChild, NewComputer) {
    const char* package = std::getenv(kPackageVariable);
    const char* key = std::getenv(kKeyVariable);
    if (package == nullptr || key == nullptr) GTEST_SKIP() << "runs only as the new computer of the restore test";
    cases::set_cloud_env(test_support::keyed_cloud_env(test_support::key_from_hex(key)));
    cases::media::install_media_side();
    settings::load_settings();
    settings::save_case_storage_mode(settings::CaseStorageMode::CloudSync);
    sync::set_retry_timings({50ms, 200ms});
    if (!cases_test::run_backup_job(bk::BackupJob::import_from(package, bk::ImportMode::Merge))) std::_Exit(10);
    const bool settled = test_support::wait_until([] {
        return sync::cases_marked_to_queue().empty() && sync::publish_pending_changes() == 0 &&
               sync::drain_passes_running() == 0;
    });
    sync::disarm_retry();
    std::_Exit(settled ? 0 : 11);
}

struct Restore {
    const char* name;
    bool saved_elsewhere;   // another computer saves the diagnostic after the backup is made
    bool previous_format;   // the package says nothing of its cases' uploads
    const char* conclusion;  // what the cloud and the new computer end with
    bool edit_sent;
    friend void PrintTo(const Restore& r, std::ostream* os) { *os << r.name; }
};

class RestoreWaitingEdit : public cases_test::CloudTest, public ::testing::WithParamInterface<Restore> {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        cases::media::install_media_side();
        settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
        cloud_.derive_vehicles_from_cases();
        cloud_.answer_case_fetches();
    }
    void TearDown() override {
        sync::set_retry_run({});
        settings::update([](settings::Settings& s) { s.case_storage_mode.reset(); });
        CloudTest::TearDown();
        sync::set_media_side({});
    }

    // The requests the new computer made that upload the picture `id`.
    size_t uploads_of(const std::string& id, size_t from) const {
        size_t n = 0;
        const auto requests = cloud_.requests();
        for (size_t i = from; i < requests.size(); ++i) {
            const auto& r = requests[i];
            n += r.method == "POST" && r.target.ends_with("/presign") && r.body.find(id) != std::string::npos;
        }
        return n;
    }
    size_t case_posts(size_t from) const {
        size_t n = 0;
        const auto requests = cloud_.requests();
        for (size_t i = from; i < requests.size(); ++i) n += requests[i].method == "POST" && requests[i].target == "/cases";
        return n;
    }
    bool confirmed(const std::string& id) const {
        const auto media = cloud_.media();
        const auto it = media.find(id);
        return it != media.end() && it->second.confirmed;
    }
};

TEST_P(RestoreWaitingEdit, OnANewComputer) {
    const Restore& way = GetParam();
    // This computer: the diagnostic saved and delivered with its picture, then edited while the
    // cloud answered 503: the edit and its picture wait; a backup is made.
    save(first_version(), picture(kFirstShot, "cap-1"));
    ASSERT_TRUE(test_support::wait_until([&] { return confirmed(kFirstShot); }));
    sync::set_retry_run([] {});
    cloud_.script("POST", "/cases", {.status = 503});
    save(edited_version(), picture(kEditShot, "cap-2"));
    sync::disarm_retry();
    ASSERT_TRUE(sync::has_queued_case(kCase)) << "the edit did not wait";
    ASSERT_EQ(cloud_.cases().at(kCase).state["conclusion"], "loose shield");
    const fs::path package = home_ / "backup.zip";
    const auto exported = cases_test::run_backup_job(bk::BackupJob::export_to(package));
    ASSERT_TRUE(exported) << exported.error().text;
    ASSERT_EQ(exported->media, 2u);
    if (way.previous_format) drop_upload_members(package);
    if (way.saved_elsewhere) {
        (void)cloud_.post_case({{"clientUuid", kCase}, {"status", "saved"}, {"plate", kPlate},
                                {"symptom", "rattle"}, {"conclusion", "saved elsewhere"},
                                {"problem", {{"clientUuid", kProblem}}}});
    }

    // The new computer, with the cloud answering.
    const fs::path elsewhere = home_ / "new-computer";
    cases::crypto::SecretKey key;
    cases::crypto::random_bytes(key.data(), key.size());
    const size_t before = cloud_.request_count();
    test_support::TestChild child("RestoreWaitingEditChild.NewComputer",
                                  {{"XDG_CONFIG_HOME", (elsewhere / "config").string()},
                                   {"XDG_DATA_HOME", (elsewhere / "data").string()},
                                   {"XDG_CACHE_HOME", (elsewhere / "cache").string()},
                                   {kPackageVariable, package.string()},
                                   {kKeyVariable, test_support::key_hex(key)},
                                   {cases::api::kApiBaseVariable, cloud_.base_url()},
                                   {cases::api::kAccessTokenVariable, kToken}});
    ASSERT_TRUE(child.started()) << child.started().error();
    const auto ended = child.wait();
    ASSERT_TRUE(ended) << ended.error();
    ASSERT_EQ(ended->code, 0) << "10: the import failed; 11: something still waits";

    const json cloud = cloud_.cases().at(kCase).state;
    EXPECT_EQ(cloud["conclusion"], way.conclusion);
    EXPECT_EQ(case_posts(before), way.edit_sent ? 1u : 0u);
    EXPECT_EQ(cloud["captures"].contains("cap-2"), way.edit_sent);
    EXPECT_EQ(confirmed(kEditShot), way.edit_sent) << "the edit's picture";
    EXPECT_EQ(uploads_of(kFirstShot, before), 0u) << "a picture the cloud held was sent again";

    // What the new computer holds.
    cases::mirror::MirrorOpenGuard guard;
    cases::crypto::CaseDataKey k;
    k.state = cases::crypto::DataKeyState::Loaded;
    k.key = key;
    auto db = cases::mirror::open_mirror_in(elsewhere / "config" / "Quorvalen" / "config", k, guard);
    ASSERT_TRUE(db);
    const auto here = cases::mirror::load_case_details_on(*db, cases::mirror::CaseDetailFilter::All);
    ASSERT_EQ(here.size(), 1u);
    EXPECT_EQ(here[0].conclusion, way.conclusion);
    EXPECT_FALSE(here[0].external_id.empty()) << "not known there as the cloud's case";
    EXPECT_EQ(here[0].captures.size(), way.edit_sent ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Backups, RestoreWaitingEdit,
    ::testing::Values(Restore{"TheEditGoesOverTheVersionLastDelivered", false, false, "belt replaced", true},
                      Restore{"AVersionSavedElsewhereSinceStands", true, false, "saved elsewhere", false},
                      Restore{"APreviousReleasesBackupReadsAsDelivered", false, true, "loose shield", false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
