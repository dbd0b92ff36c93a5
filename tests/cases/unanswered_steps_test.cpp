// Every step that touches a case whose upload got no answer reckons with the copy the cloud may
// store from that upload later: the case drain sends the user's last version again once no such
// copy can land any more, the browser's read of a vehicle never lists a diagnostic whose deletion
// waits, the wipe's deletion of a case's cloud copy waits and asks like the browser's deletion,
// the look-up finds a copy filed under a vehicle known only here whatever plate it has now, and
// the pictures of a case that can no longer reach the cloud leave the queue and stay here. The
// fake cloud stalls on a POST past the client's limit and stores the case only once the test lets
// it go, as a stalled service does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cases/api/failure_marker.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/housekeeping.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/read_jobs.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "cases/sync/vehicle_fetch.hpp"
#include "cases/sync/hydrate.hpp"
#include "util/channel.hpp"
#include "util/json.hpp"
#include "unanswered_fixture.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/held_reply.hpp"
#include "timed_hold.hpp"

namespace {

namespace sync = cases::sync;
namespace m = cases::mirror;
using Reply = test_support::FakeCloud::Reply;
using cases_test::TimedHold;

using cases_test::kPlate;
using cases_test::kProblem;
using cases_test::timed;
using cases_test::with_captures;

class UnansweredSteps : public cases_test::UnansweredCloudTest {};

// The cloud stalls on the first POST of a diagnostic and stores it only after the client's
// retry and a later save (new symptom, corrected plate) were delivered: the cloud goes back to
// the first version. Once that POST can no longer be stored, the case goes once more in the
// version the user saved last, by the run the delivery armed or, when the process ended before
// it, by the next start's run of the drains; a plate the user gave the case's vehicle since (in
// the vehicle editor) goes with it.
TEST_F(UnansweredSteps, ALaterSaveStandsOverAnUploadStoredLate) {
    constexpr auto kBound = std::chrono::seconds(3);
    using Version = std::pair<std::string, std::string>;  // symptom, plate
    struct Row {
        const char* what;
        bool restarted;
        std::optional<std::string> vehicle_plate;  // set in the vehicle editor after the later save
    };
    const Row rows[] = {
        {"the run the delivery armed", false, std::nullopt},
        {"the process ended before the bound", true, std::nullopt},
        {"the vehicle's plate changed since", false, "VEH7E77"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string uuid = fmt::format("case-later-{}", ++n);
        const std::string plate = fmt::format("ABC{}D23", n);
        sync::set_unanswered_bound(kBound);
        install(true);  // the client gives up after 1.5 s
        save(detail(uuid, "noise", plate, "prob-" + uuid));
        TimedHold stalled({.apply_late = true});
        post_stalls(stalled);
        ASSERT_FALSE(in_cloud(uuid));
        ASSERT_EQ(sync::drain_case_outbox(), 1u) << "the retry was answered";
        save(detail(uuid, "rattle at idle", "XYZ9K88", "prob-" + uuid));
        ASSERT_EQ(sync::drain_case_outbox(), 1u) << "the later save was delivered";
        ASSERT_EQ(cloud_version(uuid), (Version{"rattle at idle", "XYZ9K88"}));
        if (row.vehicle_plate) {
            // The vehicle the case is filed under here; its change goes out as a vehicle edit.
            auto db = cases::cloud_env()->open_mirror();
            ASSERT_TRUE(db);
            ASSERT_TRUE(m::run_statement(*db, "UPDATE vehicles SET plate = ?1, plate_norm = ?1 WHERE plate = ?2",
                                         *row.vehicle_plate, plate));
        }
        const Version last{"rattle at idle", row.vehicle_plate.value_or("XYZ9K88")};
        const int posts_before = cloud_.cases().at(uuid).posts;

        stalled.release();
        ASSERT_TRUE(test_support::wait_until([&] { return cloud_.cases().at(uuid).posts == posts_before + 1; }));
        ASSERT_EQ(cloud_version(uuid).first, "noise") << "the stalled POST set the cloud back";

        if (row.restarted) {
            // No run of this process survives its end; the next start finds the record.
            sync::disarm_retry();
            ASSERT_TRUE(test_support::wait_until(
                [&] { return std::chrono::steady_clock::now() - stalled.came_at() > kBound + std::chrono::seconds(2); }));
            cases::crypto::CaseDataKey key;
            key.state = cases::crypto::DataKeyState::Loaded;
            sync::startup_sync_run([&] { sync::startup_housekeeping(key, config_dir()); });
        }
        EXPECT_TRUE(test_support::wait_until([&] { return cloud_version(uuid) == last; }))
            << "the cloud holds " << cloud_version(uuid).first << " / " << cloud_version(uuid).second;
        EXPECT_TRUE(test_support::wait_until([&] { return !sync::unanswered_case(uuid)->has_value(); }));
        EXPECT_TRUE(test_support::wait_until([&] { return !sync::has_queued_case(uuid); }));
        EXPECT_TRUE(test_support::wait_until([] { return sync::drain_passes_running() == 0; }));
        EXPECT_EQ(cloud_.cases().at(uuid).posts, posts_before + 2) << "sent again other than once";
    }
}

// The process ended after the case was queued again and before its record went: the next start
// sends the queued version once, and the record goes with that delivery, the bound being past.
TEST_F(UnansweredSteps, ACutBetweenQueueingAgainAndForgettingTheRecordSendsTheCaseOnce) {
    const std::string uuid = "case-cut";
    save(detail(uuid, "rattle at idle", kPlate));
    {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        ASSERT_TRUE(m::run_statement(*db, "UPDATE case_details SET external_id = 'srv-cut' WHERE case_client_uuid = ?1", uuid));
    }
    sync::mark_case_delivered(uuid, "srv-cut");
    const sync::UnansweredCase record{uuid, {kPlate}, kProblem, sync::unanswered_stamp() - 3'600'000, true, kPlate, kPlate};
    const auto records = *sync::outbox_dir(sync::kUnansweredDir);
    ASSERT_TRUE(sync::write_sealed_record(records / (sync::record_file_id(uuid) + ".json"), record.to_json()));

    cases::crypto::CaseDataKey key;
    key.state = cases::crypto::DataKeyState::Loaded;
    sync::startup_sync_run([&] { sync::startup_housekeeping(key, config_dir()); });
    EXPECT_EQ(cloud_version(uuid), (std::pair<std::string, std::string>{"rattle at idle", kPlate}));
    EXPECT_EQ(cloud_.cases().at(uuid).posts, 1);
    EXPECT_FALSE(sync::unanswered_case(uuid)->has_value());
    EXPECT_FALSE(sync::has_queued_case(uuid));
}

// A record left by the release before marks were kept cannot tell the cloud's copy apart: the
// start sends the user's last version over any copy the cloud holds, but brings back none the
// cloud no longer holds.
TEST_F(UnansweredSteps, ARecordWithoutMarksGoesAgainOverAnyCopyButNeverOverNone) {
    const std::pair<const char*, bool> rows[] = {
        {"the cloud holds the copy the unanswered upload stored", true},
        {"the cloud holds no copy", false},
    };
    int n = 0;
    for (const auto& [what, held] : rows) {
        SCOPED_TRACE(what);
        const std::string uuid = fmt::format("case-unmarked-{}", ++n);
        const std::string plate = fmt::format("UNM{}K22", n);
        const std::string problem = "prob-" + uuid;
        std::string id = "srv-" + uuid;
        if (held) {
            id = cloud_.post_case({{"clientUuid", uuid}, {"status", "saved"}, {"plate", plate}, {"symptom", "noise"},
                                   {"problem", {{"clientUuid", problem}}}});
        }
        cases::CaseDetail later = detail(uuid, "rattle at idle", plate, problem);
        later.external_id = id;
        ASSERT_NO_FATAL_FAILURE(file_here(later));
        sync::mark_case_delivered(uuid, id);
        // As that release wrote it: the delivery noted, no marks, no capture times.
        const sync::UnansweredCase record{uuid, {plate}, problem, sync::unanswered_stamp() - 3'600'000, true, plate, plate};
        const std::string text = record.to_json();
        ASSERT_EQ(text.find("sentMarks"), std::string::npos);
        const auto records = *sync::outbox_dir(sync::kUnansweredDir);
        ASSERT_TRUE(sync::write_sealed_record(records / (sync::record_file_id(uuid) + ".json"), text));
        const int posts_before = held ? cloud_.cases().at(uuid).posts : 0;

        cases::crypto::CaseDataKey key;
        key.state = cases::crypto::DataKeyState::Loaded;
        sync::startup_sync_run([&] { sync::startup_housekeeping(key, config_dir()); });
        EXPECT_TRUE(test_support::wait_until([&] { return !sync::unanswered_case(uuid)->has_value(); }))
            << "the record stays";
        EXPECT_TRUE(test_support::wait_until([] { return sync::drain_passes_running() == 0; }));
        if (held) {
            EXPECT_EQ(cloud_version(uuid).first, "rattle at idle");
            EXPECT_EQ(cloud_.cases().at(uuid).posts, posts_before + 1);
        } else {
            EXPECT_FALSE(in_cloud(uuid)) << "brought back";
        }
        EXPECT_FALSE(sync::has_queued_case(uuid));
    }
}

// The case's deletion waits for the bound of its unanswered upload, and the cloud stores that
// upload meanwhile, under a server id never seen here: a look at the vehicle in the browser
// neither lists nor files the diagnostic, and a fetch of it, for the canvas or the edit form, does
// not open it.
TEST_F(UnansweredSteps, ADeletedDiagnosticIsNeverListedWhileItsLookUpWaits) {
    const std::string uuid = "case-deleted";
    save(detail(uuid, "noise", kPlate));
    TimedHold stalled({.apply_late = true});
    post_stalls(stalled);
    ASSERT_EQ(sync::drain_case_outbox(), 1u) << "the retry was answered";
    const std::string answered_id = *sync::delivered_external_id(uuid);
    delete_case(uuid);
    sync::drain_delete_outbox();
    ASSERT_FALSE(in_cloud(uuid)) << "the copy known here was deleted";
    ASSERT_EQ(queued_deletions(), 1u) << "the deletion waits for the bound";
    stalled.release();
    ASSERT_TRUE(test_support::wait_until([&] { return in_cloud(uuid); })) << "the stalled POST was stored";
    const std::vector<std::string> late = listed_in_cloud(uuid);
    ASSERT_EQ(late.size(), 1u);
    ASSERT_NE(late.front(), answered_id);
    std::string vehicle;
    // The vehicle the cloud filed it under, as the browser's list names it.
    auto db = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(db);
    auto listed = sync::fetch_all_vehicles();
    ASSERT_TRUE(listed);
    for (const auto& v : listed->vehicles) {
        if (v.plate == kPlate) vehicle = v.external_id;
    }
    ASSERT_FALSE(vehicle.empty());
    cases::CaseDetail copy = detail(uuid, "noise", kPlate);
    copy.external_id = late.front();
    cloud_.put_case_detail(late.front(), copy.to_json());

    auto shared = std::make_shared<m::SharedMirror>();
    shared->connection = std::move(*db);
    auto [tx, rx] = util::make_channel<sync::CaseUiMessage>();
    sync::vehicle_detail_job(tx, 1, vehicle, shared, false);
    auto posted = rx.try_recv();
    ASSERT_TRUE(posted.has_value());
    const auto* loaded = std::get_if<sync::VehicleDetailLoadedMessage>(&*posted.value);
    ASSERT_TRUE(loaded && loaded->result);
    for (const auto& p : loaded->result->problems) {
        for (const auto& d : p.diagnostics) EXPECT_NE(d.client_uuid, uuid) << "listed: " << d.external_id;
    }
    {
        std::lock_guard lock(shared->mutex);
        auto st = m::Statement::prepare(shared->connection, "SELECT COUNT(*) FROM diagnostics WHERE client_uuid = ?1");
        ASSERT_TRUE(st);
        st->bind(1, uuid);
        ASSERT_TRUE(st->step().value_or(false));
        EXPECT_EQ(st->int64(0).value_or(-1), 0) << "filed in the mirror";
    }

    sync::fetch_case_job(tx, shared, late.front(), 2);
    sync::edit_fetch_job(tx, late.front(), 3);
    sync::edit_refresh_job(tx, shared, late.front());
    for (int i = 0; i < 3; ++i) {
        auto next = rx.try_recv();
        ASSERT_TRUE(next.has_value());
        std::visit(
            [&](const auto& msg) {
                using T = std::decay_t<decltype(msg)>;
                if constexpr (std::is_same_v<T, sync::CaseDetailMessage> || std::is_same_v<T, sync::EditCaseMessage>) {
                    EXPECT_FALSE(msg.result) << "opened from the fetched copy";
                } else {
                    ADD_FAILURE() << "unexpected message";
                }
            },
            *next.value);
    }
    EXPECT_EQ(queued_deletions(), 1u);
}

// The wipe queues the deletion of a case's cloud copy while an upload of the case that got no
// answer may still be stored: with the copy's server id (a retry was answered) or without one
// (none was). The copy known by its id goes at once; the deletion waits, counted, until the
// stalled upload can no longer be stored, then asks the cloud and deletes the copy that upload
// stored, and the case stays here. With no such upload, a deletion without an id is settled at
// once, and nothing names the collection.
TEST_F(UnansweredSteps, TheWipesDeletionOfACloudCopyWaitsForAnUploadThatGotNoAnswer) {
    constexpr auto kBound = std::chrono::seconds(3);
    for (const bool with_id : {true, false}) {
        SCOPED_TRACE(with_id ? "with the copy's server id" : "without a server id");
        const std::string uuid = with_id ? "case-with-id" : "case-without-id";
        sync::set_unanswered_bound(kBound);
        install(true);
        save(detail(uuid, "noise", kPlate, "prob-" + uuid));
        TimedHold stalled({.apply_late = true});
        post_stalls(stalled);
        std::string id;
        if (with_id) {
            ASSERT_EQ(sync::drain_case_outbox(), 1u) << "the retry was answered";
            id = *sync::delivered_external_id(uuid);
        }
        // The wipe takes the case up: local-only from now on, the deletion of its copy queued.
        sync::forget_delivered_case(uuid);
        std::filesystem::remove(*sync::case_record_path(*sync::case_outbox_dir(), uuid));
        {
            auto db = cases::cloud_env()->open_mirror();
            ASSERT_TRUE(db);
            (void)m::clear_case_external_id_on(*db, uuid);
        }
        ASSERT_TRUE(sync::write_tombstone({sync::CaseRemoteOnlyTombstone{uuid, id, "wipe-1"}}));

        install(true, true, std::chrono::seconds(15));  // the look-up waits for a held answer
        TimedHold lookup({.apply_late = true});
        cloud_.script("GET", "/cases/vehicles", lookup.reply());
        sync::drain_delete_outbox();
        EXPECT_FALSE(in_cloud(uuid)) << "the copy known by its id stays";
        EXPECT_EQ(queued_deletions(), 1u) << "settled while the cloud could still store the case";
        EXPECT_EQ(sync::publish_pending_changes(), 1u);

        stalled.release();
        ASSERT_TRUE(test_support::wait_until([&] { return in_cloud(uuid); })) << "the stalled POST was stored";
        ASSERT_TRUE(test_support::wait_until([&] { return lookup.held(); })) << "the deletion never asked";
        EXPECT_GE(lookup.came_at() - stalled.came_at(), kBound) << "asked while the cloud could still store the case";
        lookup.release();
        EXPECT_TRUE(test_support::wait_until([&] { return !in_cloud(uuid) && queued_deletions() == 0; }));
        EXPECT_TRUE(test_support::wait_until([] { return sync::publish_pending_changes() == 0; }));
        // The wipe deletes every vehicle: the one the late store made goes with the copy.
        EXPECT_EQ(cloud_.vehicle_count(), 0u) << "the vehicle the stalled POST made stays";
        EXPECT_FALSE(sync::unanswered_case(uuid)->has_value());
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        const auto here = m::load_case_details_on(*db, m::CaseDetailFilter::All);
        EXPECT_TRUE(std::ranges::any_of(here, [&](const cases::CaseDetail& d) { return d.client_uuid == uuid; }))
            << "the case stays here";
    }
    ASSERT_TRUE(sync::write_tombstone({sync::CaseRemoteOnlyTombstone{"case-never-sent", "", "wipe-1"}}));
    const size_t before = cloud_.request_count();
    sync::drain_delete_outbox();
    EXPECT_EQ(queued_deletions(), 0u);
    EXPECT_EQ(cloud_.request_count(), before);
    for (const auto& r : cloud_.requests()) EXPECT_NE(r.target, "/cases/") << "a deletion named the collection";
}

// The first diagnostic of a new plate is filed here under a vehicle known only here; its upload
// got no answer, and the cloud stored it under a vehicle it made with that plate, whose plate then
// changes on another computer (and here, in the vehicle editor, to another one) before the
// deletion's look-up. No plate known here leads to that vehicle: the look-up asks every vehicle
// the cloud lists and deletes the copy; while the cloud cannot list them, the deletion waits,
// counted, and asks again by itself.
TEST_F(UnansweredSteps, ACopyUnderAVehicleKnownOnlyHereIsFoundWhateverItsPlateNow) {
    sync::set_unanswered_bound(std::chrono::milliseconds(0));
    int n = 0;
    for (const bool edited_here : {false, true}) {
        SCOPED_TRACE(edited_here ? "changed there and here" : "changed on another computer");
        ++n;
        const std::string uuid = fmt::format("case-local-{}", n);
        const std::string plate = fmt::format("NEW{}A11", n);
        save(detail(uuid, "noise", plate, fmt::format("prob-local-{}", n)));
        cloud_.script("POST", "/cases", {.drop = true, .apply = true});
        (void)sync::drain_case_outbox();
        sync::disarm_retry();
        cases::api::clear_cloud_failure();
        ASSERT_TRUE(in_cloud(uuid));
        auto listed = sync::fetch_vehicles_with_plate(plate);
        ASSERT_TRUE(listed && listed->vehicles.size() == 1u);
        cloud_.change_vehicle_plate(listed->vehicles.front().external_id, fmt::format("THR{}E33", n));
        if (edited_here) {
            auto db = cases::cloud_env()->open_mirror();
            ASSERT_TRUE(db);
            ASSERT_TRUE(m::run_statement(*db, "UPDATE vehicles SET plate = ?1, plate_norm = ?1 WHERE external_id LIKE 'local-%'"
                                              " AND plate = ?2",
                                         fmt::format("HER{}E44", n), plate));
        }
        delete_case(uuid);
        // Each plate known here is searched for; the list of every vehicle then fails once.
        for (int i = 0; i < (edited_here ? 2 : 1); ++i) cloud_.script("GET", "/cases/vehicles", {.apply = true});
        cloud_.script("GET", "/cases/vehicles", {.status = 503});
        sync::drain_delete_outbox();
        EXPECT_TRUE(in_cloud(uuid));
        EXPECT_EQ(queued_deletions(), 1u) << "settled while the cloud could not tell";
        EXPECT_EQ(sync::publish_pending_changes(), 1u);

        sync::set_retry_timings({std::chrono::milliseconds(20), std::chrono::milliseconds(20)});
        EXPECT_TRUE(test_support::wait_until([&] { return !in_cloud(uuid) && queued_deletions() == 0; }));
        EXPECT_TRUE(test_support::wait_until([] { return sync::publish_pending_changes() == 0; }));
        sync::set_retry_timings({});
    }
}

// The pictures of a case that can no longer reach the cloud: a save into a diagnostic whose
// deletion waited made a new cloud case that the deletion then removed, or the cloud answers that
// it no longer has the case (deleted on another computer). They leave the queue into the media
// cache as local-only copies and stay here; nothing counts as waiting for them.
TEST_F(UnansweredSteps, PicturesOfACaseThatCanNoLongerReachTheCloudStayHere) {
    for (const bool deleted_here : {true, false}) {
        SCOPED_TRACE(deleted_here ? "its copy deleted after its delivery" : "the cloud no longer has the case");
        const std::string uuid = deleted_here ? "case-pictures-1" : "case-pictures-2";
        const std::string media = "pic-" + uuid;
        if (deleted_here) {
            ASSERT_TRUE(sync::write_tombstone({sync::CaseTombstone{uuid, std::nullopt}}));
        }
        save(detail(uuid, "noise", kPlate, "prob-" + uuid));
        const cases::MediaMeta meta{media, uuid, "cap-" + uuid, "screenshot", "image/png", std::nullopt};
        ASSERT_TRUE(cases::media_outbox::stage(*cases::media_outbox::dir(), meta, std::vector<uint8_t>(64, 7)));
        ASSERT_EQ(sync::drain_case_outbox(), 1u);
        if (deleted_here) {
            ASSERT_TRUE(test_support::wait_until([&] { return queued_deletions() == 0; }));
            ASSERT_FALSE(in_cloud(uuid));
        } else {
            const std::string presign = fmt::format("/cases/{}/media/presign", *sync::delivered_external_id(uuid));
            cloud_.script("POST", presign, {.status = 404, .body = R"({"error":"case_not_found"})"}, 2);
            sync::drain_media_outbox();
        }
        sync::drain_media_outbox();
        EXPECT_EQ(cases::media_outbox::pending_count(), 0u) << "still queued";
        EXPECT_TRUE(cases::media_cache::is_cached(media)) << "not kept here";
        EXPECT_TRUE(cases::media_cache::is_local_only(media));
        EXPECT_EQ(sync::publish_pending_changes(), 0u);
    }
}

// The cloud holds the first upload of a diagnostic past the client's limit and stores it only
// after the user saved it again (another complaint, the plate corrected) and that save was
// delivered. Whatever step of this computer reads the cloud's copy before no such upload can land
// any more (the refresh an open runs, a look at the vehicle in the browser and then the open, the
// edit form's refresh, the download before a wipe), the later save stays here and is what they
// show; and once the bound has passed it goes again, so that the cloud ends with it too.
TEST_F(UnansweredSteps, ALaterSaveStandsOverTheCopyAStalledUploadStoredLate) {
    constexpr auto kBound = std::chrono::seconds(5);
    enum class Reader { Open, LookThenOpen, EditForm, Download };
    const std::pair<const char*, Reader> rows[] = {
        {"the open's refresh", Reader::Open},
        {"a look at the vehicle, then the open", Reader::LookThenOpen},
        {"the edit form's refresh", Reader::EditForm},
        {"the download before a wipe", Reader::Download},
    };
    int n = 0;
    for (const auto& [what, reader] : rows) {
        SCOPED_TRACE(what);
        const std::string uuid = fmt::format("case-stands-{}", ++n);
        const std::string first_plate = fmt::format("OLD{}A11", n);
        sync::set_unanswered_bound(kBound);
        install(true);  // the client gives up after 1.5 s
        save(detail(uuid, "noise", first_plate, "prob-" + uuid));
        TimedHold stalled({.apply_late = true});
        post_stalls(stalled);
        save(detail(uuid, "rattle at idle", fmt::format("NEW{}B22", n), "prob-" + uuid));
        ASSERT_EQ(sync::drain_case_outbox(), 1u) << "the later save was delivered";
        const std::string id = *sync::delivered_external_id(uuid);
        stalled.release();
        ASSERT_TRUE(test_support::wait_until([&] { return cloud_.cases().at(uuid).posts == 2; }));
        ASSERT_EQ(cloud_version(uuid).first, "noise") << "the stalled POST set the cloud back";

        auto shared = shared_mirror();
        auto [tx, rx] = util::make_channel<sync::CaseUiMessage>();
        // What a read posted for the screen: the symptom of the case it shows.
        const auto shown = [&rx = rx, &uuid] {
            auto message = rx.try_recv();
            if (!message.has_value()) return std::string("(nothing)");
            return std::visit(
                [&](const auto& m) -> std::string {
                    using T = std::decay_t<decltype(m)>;
                    if constexpr (std::is_same_v<T, sync::CaseRefreshMessage>) {
                        if (!m.stale) return "(applied) " + (m.result ? m.result->symptom.value_or("") : "");
                        return m.result ? m.result->symptom.value_or("") : "(failed)";
                    } else if constexpr (std::is_same_v<T, sync::EditCaseMessage>) {
                        return m.result ? m.result->symptom.value_or("") : "(failed)";
                    } else if constexpr (std::is_same_v<T, sync::VehicleDetailLoadedMessage>) {
                        if (!m.result) return "(failed)";
                        for (const auto& p : m.result->problems) {
                            for (const auto& d : p.diagnostics) {
                                if (d.client_uuid == uuid) return d.symptom.value_or("");
                            }
                        }
                        return "(not listed)";
                    } else {
                        return "(other message)";
                    }
                },
                *message.value);
        };
        switch (reader) {
            case Reader::LookThenOpen:
                sync::vehicle_detail_job(tx, 1, cloud_vehicle(first_plate), shared, false);
                EXPECT_EQ(shown(), "rattle at idle") << "the browser lists the copy stored late";
                [[fallthrough]];
            case Reader::Open:
                sync::refresh_case_job(tx, shared, id, 2, here(uuid)->content_hash(), uuid);
                EXPECT_EQ(shown(), "rattle at idle");
                break;
            case Reader::EditForm:
                sync::edit_refresh_job(tx, shared, id);
                EXPECT_EQ(shown(), "rattle at idle");
                break;
            case Reader::Download: {
                auto [reports, got] = util::make_channel<sync::HydrateReport>();
                sync::hydrate_local_store(reports, std::make_shared<std::atomic<bool>>(false));
                std::optional<sync::HydrateReport> last;
                for (auto r = got.try_recv(); r.has_value(); r = got.try_recv()) last = std::move(*r.value);
                ASSERT_TRUE(last && std::holds_alternative<sync::HydrateDone>(*last));
                break;
            }
        }
        ASSERT_TRUE(here(uuid));
        EXPECT_EQ(here(uuid)->symptom, "rattle at idle") << "the copy stored late replaced the later save here";

        EXPECT_TRUE(test_support::wait_until([&] { return cloud_version(uuid).first == "rattle at idle"; }))
            << "the cloud holds " << cloud_version(uuid).first;
        EXPECT_TRUE(test_support::wait_until([&] { return !sync::unanswered_case(uuid)->has_value(); }));
        EXPECT_TRUE(test_support::wait_until([] { return sync::drain_passes_running() == 0; }));
        EXPECT_EQ(here(uuid)->symptom, "rattle at idle");
    }
}

// Once no stalled upload can land any more, the cloud is asked what it holds before the later
// save goes again: it goes over the copy the stalled upload stored, carrying the times of the case
// and of each capture as the uploads carried them; a copy another computer deleted since stays
// deleted, and one another computer saved since (its fields, or only a capture's drawing) stands
// in the cloud and here.
TEST_F(UnansweredSteps, AVersionGoesAgainOnlyOverTheCopyThisComputerMade) {
    constexpr auto kBound = std::chrono::seconds(3);
    enum class Since { Nothing, Deleted, SavedElsewhere, DrawnElsewhere };
    const std::pair<const char*, Since> rows[] = {
        {"the copy stored late stands", Since::Nothing},
        {"another computer deleted it after the late store", Since::Deleted},
        {"another computer saved it after the late store", Since::SavedElsewhere},
        {"another computer changed a capture's drawing after the late store", Since::DrawnElsewhere},
    };
    int n = 0;
    for (const auto& [what, since] : rows) {
        SCOPED_TRACE(what);
        const std::string uuid = fmt::format("case-over-{}", ++n);
        const std::string plate = fmt::format("OVR{}C33", n);
        const std::string problem = "prob-" + uuid;
        sync::set_unanswered_bound(kBound);
        install(true);
        const cases::CaseDetail first = with_captures(detail(uuid, "noise", plate, problem), {"cap-1"});
        save(first, timed(payload(first), first, "2026-12-17T10:00:00Z", {"cap-1"}));
        TimedHold stalled({.apply_late = true});
        post_stalls(stalled);
        const cases::CaseDetail later = with_captures(detail(uuid, "rattle at idle", plate, problem), {"cap-1", "cap-2"});
        save(later, timed(payload(later), later, "2026-12-17T10:05:00Z", {"cap-2"}));
        ASSERT_EQ(sync::drain_case_outbox(), 1u) << "the later save was delivered";
        const std::string id = *sync::delivered_external_id(uuid);
        const int posts_before = cloud_.cases().at(uuid).posts;
        stalled.release();
        ASSERT_TRUE(test_support::wait_until([&] { return cloud_.cases().at(uuid).posts == posts_before + 1; }));
        ASSERT_EQ(cloud_version(uuid).first, "noise");
        if (since == Since::Deleted) cloud_.delete_case(id);
        if (since == Since::SavedElsewhere) saved_elsewhere(uuid, plate, problem);
        // The same fields as the copy stored late; the first capture drawn over.
        if (since == Since::DrawnElsewhere) drawn_elsewhere(uuid, plate, problem);
        const auto cases_before = cloud_.cases();
        const int posts_then = cases_before.contains(uuid) ? cases_before.at(uuid).posts : 0;

        EXPECT_TRUE(test_support::wait_until([&] { return !sync::unanswered_case(uuid)->has_value(); }))
            << "the record stays";
        EXPECT_TRUE(test_support::wait_until([] { return sync::drain_passes_running() == 0; }));
        switch (since) {
            case Since::Nothing: {
                ASSERT_EQ(cloud_version(uuid).first, "rattle at idle");
                const nlohmann::json state = cloud_.cases().at(uuid).state;
                EXPECT_EQ(state["capturedAt"], "2026-12-17T10:05:00Z");
                EXPECT_EQ(state["captures"]["cap-1"]["capturedAt"], "2026-12-17T10:00:00Z-cap-1");
                EXPECT_EQ(state["captures"]["cap-2"]["capturedAt"], "2026-12-17T10:05:00Z-cap-2");
                break;
            }
            case Since::Deleted:
                EXPECT_FALSE(in_cloud(uuid)) << "brought back";
                EXPECT_FALSE(cloud_.cases().contains(uuid));
                break;
            case Since::SavedElsewhere:
                EXPECT_EQ(cloud_version(uuid).first, cases_test::kOtherBench);
                EXPECT_EQ(cloud_.cases().at(uuid).posts, posts_then);
                ASSERT_TRUE(here(uuid));
                EXPECT_EQ(here(uuid)->symptom, cases_test::kOtherBench) << "the cloud's version is not filed here";
                break;
            case Since::DrawnElsewhere:
                EXPECT_EQ(cloud_.cases().at(uuid).posts, posts_then) << "sent over the drawing changed elsewhere";
                EXPECT_EQ(cloud_.cases().at(uuid).state["captures"]["cap-1"]["annotations"], drawn_there());
                EXPECT_EQ(drawing_here(uuid, "cap-1"), drawing_mark_of(drawn_there()))
                    << "the drawing changed elsewhere is not filed here";
                break;
        }
        EXPECT_FALSE(sync::has_queued_case(uuid));
    }
}

// The later save's case cannot be queued again when its record's bound has passed (no data key
// to seal its payload): the record stays, and the case goes once it can, once.
TEST_F(UnansweredSteps, TheRecordStaysUntilItsCaseIsQueuedAgain) {
    const std::string uuid = "case-queued-later";
    sync::set_unanswered_bound(std::chrono::seconds(2));
    save(detail(uuid, "noise", kPlate));
    TimedHold stalled({.apply_late = true});
    post_stalls(stalled);
    save(detail(uuid, "rattle at idle", kPlate));
    ASSERT_EQ(sync::drain_case_outbox(), 1u);
    const int posts_before = cloud_.cases().at(uuid).posts;
    stalled.release();
    ASSERT_TRUE(test_support::wait_until([&] { return cloud_.cases().at(uuid).posts == posts_before + 1; }));
    sync::disarm_retry();
    ASSERT_TRUE(test_support::wait_until([&] { return !sync::unanswered_case(uuid).value()->storable_at(sync::WallClock::now()); }));

    install(true, false);  // records read, nothing can be sealed
    (void)sync::drain_case_outbox();
    EXPECT_TRUE(sync::unanswered_case(uuid).value().has_value()) << "the record went with its case not queued";
    EXPECT_FALSE(sync::has_queued_case(uuid));

    install(true);
    sync::disarm_retry();
    (void)sync::drain_case_outbox();
    EXPECT_EQ(cloud_version(uuid).first, "rattle at idle");
    EXPECT_EQ(cloud_.cases().at(uuid).posts, posts_before + 2) << "sent again other than once";
    EXPECT_FALSE(sync::unanswered_case(uuid).value().has_value());
}

// A later upload of the case that gets no answer either keeps what the record noted of the version
// delivered between them: that a later version was delivered, its plate and its times.
TEST_F(UnansweredSteps, ASecondUploadWithoutAnAnswerKeepsTheNoteOfTheDelivery) {
    const std::string uuid = "case-second";
    const cases::CaseDetail first = with_captures(detail(uuid, "noise", kPlate), {"cap-1"});
    save(first, timed(payload(first), first, "2026-12-17T09:00:00Z", {"cap-1"}));
    TimedHold stalled({.apply_late = true});
    post_stalls(stalled);
    const cases::CaseDetail later = with_captures(detail(uuid, "rattle at idle", kPlate), {"cap-1", "cap-2"});
    save(later, timed(payload(later), later, "2026-12-17T09:05:00Z", {"cap-2"}));
    ASSERT_EQ(sync::drain_case_outbox(), 1u);
    const auto noted = sync::unanswered_case(uuid).value();
    ASSERT_TRUE(noted && noted->delivered_since);

    save(later, timed(payload(later), later, "2026-12-17T09:09:00Z", {}));
    cloud_.script("POST", "/cases", {.drop = true});
    (void)sync::drain_case_outbox();
    sync::disarm_retry();
    cases::api::clear_cloud_failure();
    const auto after = sync::unanswered_case(uuid).value();
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->delivered_since) << "the note of the delivery went";
    EXPECT_EQ(after->delivered_plate, noted->delivered_plate);
    EXPECT_EQ(after->delivered_captured_at, noted->delivered_captured_at);
    ASSERT_TRUE(after->capture_times);
    EXPECT_EQ(after->capture_times->at("cap-1"), "2026-12-17T09:00:00Z-cap-1");
    EXPECT_EQ(after->capture_times->at("cap-2"), "2026-12-17T09:05:00Z-cap-2");
    EXPECT_EQ(after->sent_marks.size(), 2u) << "the versions of both uploads are told apart";
    const int posts_before = cloud_.cases().at(uuid).posts;
    stalled.release();
    ASSERT_TRUE(test_support::wait_until([&] { return cloud_.cases().at(uuid).posts == posts_before + 1; }));
}

// Uploads of a case with many captures that all got no answer: the record keeps the marks of
// every version and still opens, here and in the release before, which reads a record of at most
// 256 KiB; the drawings of the oldest versions give way first.
TEST_F(UnansweredSteps, ARecordOfManyVersionsWithManyCapturesStillOpens) {
    const std::string uuid = "case-many-captures";
    for (int v = 0; v < 8; ++v) {
        cases::CasePayload p = payload(detail(uuid, fmt::format("noise {}", v), kPlate));
        for (int c = 0; c < 700; ++c) {
            p.captures.push_back({fmt::format("cap-{:04}-{}", c, v), "screenshot", R"({"arrows":[1]})", std::nullopt});
        }
        ASSERT_TRUE(sync::record_unanswered_post(p, sync::unanswered_stamp()));
    }
    const auto file = *sync::outbox_dir(sync::kUnansweredDir) / (sync::record_file_id(uuid) + ".json");
    EXPECT_LE(std::filesystem::file_size(file), 256u * 1024u);
    const auto record = sync::unanswered_case(uuid);
    ASSERT_TRUE(record) << record.error();
    ASSERT_TRUE(record->has_value());
    EXPECT_EQ((*record)->sent_marks.size(), 8u);
    ASSERT_FALSE((*record)->sent_versions.empty());
    EXPECT_EQ((*record)->sent_versions.back().fields, (*record)->sent_marks.back()) << "the latest version gave way";
}

// A wipe takes the case while one of its pictures goes, and the cloud answers that it no longer
// has the case. The picture leaves the queue into the media cache as a local-only copy in that
// same pass, and nothing counts as waiting for it: in local-only storage no later pass may come.
TEST_F(UnansweredSteps, APictureWhoseCaseAWipeTookWhileItWentStaysHereInThatPass) {
    const std::string uuid = "case-wiped-picture";
    const std::string media = "pic-" + uuid;
    save(detail(uuid, "noise", kPlate, "prob-" + uuid));
    ASSERT_EQ(sync::drain_case_outbox(), 1u);
    const std::string id = *sync::delivered_external_id(uuid);
    const cases::MediaMeta meta{media, uuid, "cap-" + uuid, "screenshot", "image/png", std::nullopt};
    ASSERT_TRUE(cases::media_outbox::stage(*cases::media_outbox::dir(), meta, std::vector<uint8_t>(64, 7)));
    test_support::HeldReply presign(Reply{.status = 404, .body = R"({"error":"case_not_found"})"});
    cloud_.script("POST", fmt::format("/cases/{}/media/presign", id), presign.reply());
    std::jthread pass([] { sync::drain_media_outbox(); });
    ASSERT_TRUE(test_support::wait_until([&] { return presign.held(); }));
    // The wipe takes the case: forgotten in the map, its server id cleared here, its copy deleted.
    sync::forget_delivered_cases({uuid});
    {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        ASSERT_TRUE(m::clear_case_external_id_on(*db, uuid));
    }
    cloud_.delete_case(id);
    presign.release();
    pass.join();
    EXPECT_EQ(cases::media_outbox::pending_count(), 0u) << "still queued";
    EXPECT_TRUE(cases::media_cache::is_cached(media) && cases::media_cache::is_local_only(media)) << "not kept here";
    EXPECT_EQ(sync::publish_pending_changes(), 0u);
}

}  // namespace

// A record of an unanswered upload that no longer opens under the data key (damaged) tells
// nothing of the copy the cloud may hold, and no step can ever act on it: the start drops it with
// a log line, so that it does not hold this computer's version over every later copy for ever.
// Another computer's save of the delivered case is then taken in by the next look at it.
TEST_F(UnansweredSteps, ARecordThatNoLongerOpensIsDroppedAtTheStart) {
    const std::string uuid = "case-damaged-record";
    const std::string plate = "DMG1R23";
    const std::string id = cloud_.post_case({{"clientUuid", uuid}, {"status", "saved"}, {"plate", plate},
                                             {"symptom", "noise"}, {"problem", {{"clientUuid", kProblem}}}});
    cases::CaseDetail delivered = detail(uuid, "noise", plate);
    delivered.external_id = id;
    ASSERT_NO_FATAL_FAILURE(file_here(delivered));
    sync::mark_case_delivered(uuid, id);
    const auto record = *sync::outbox_dir(sync::kUnansweredDir) / (sync::record_file_id(uuid) + ".json");
    ASSERT_TRUE(cases::write_atomic(record, "not a sealed record"));
    saved_elsewhere(uuid, plate, kProblem);

    cases::crypto::CaseDataKey key;
    key.state = cases::crypto::DataKeyState::Loaded;
    sync::startup_sync_run([&] { sync::startup_housekeeping(key, config_dir()); });
    EXPECT_TRUE(test_support::wait_until([] { return sync::drain_passes_running() == 0; }));
    EXPECT_FALSE(std::filesystem::exists(record)) << "the damaged record stays";

    auto [tx, rx] = util::make_channel<sync::CaseUiMessage>();
    sync::fetch_case_job(tx, shared_mirror(), id, 1);
    ASSERT_TRUE(here(uuid));
    EXPECT_EQ(here(uuid)->symptom, cases_test::kOtherBench) << "the other computer's save is kept out";
}
