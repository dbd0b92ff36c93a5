// Opening a diagnostic: the record a case becomes, the worker results and when each is applied,
// and the whole flow through the application object against the fake cloud.

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "app/cases/open.hpp"
#include "app/cases/worker.hpp"
#include "app/frame_driver.hpp"
#include "cases/cloud_fixture.hpp"
#include "cases/media/outbox.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/sync/media_side.hpp"
#include "settings/store.hpp"
#include "i18n/messages.hpp"
#include "support/deadline.hpp"
#include "support/named_threads.hpp"
#include "support/drawing_builders.hpp"

namespace app {
namespace {

namespace sync = cases::sync;
using cases::api::SyncError;

// The parse result is dereferenced unchecked, so the text passed must be valid JSON.
cases::JsonTree tree(std::string_view json) { return cases::JsonTree::from_value(*util::json::parse_strict(json)); }

// Goes through the drawing's own JSON text, so a capture's annotations have the form that
// loaded_drawing must read back.
cases::JsonTree drawing_tree(const elements::DrawingState& d) {
    std::string text;
    d.to_json(text);
    return tree(text);
}

// Each call builds a drawing with the same content, so a test can compare the canvas's content
// hash with that of a fresh call.
elements::DrawingState one_circle() {
    auto d = elements::DrawingState::empty();
    d.circles.push_back(test_support::circle(40, 50, 60, 70));
    return d;
}

// With no external id the tests open the case as "local-d-" plus its client uuid; with one, such
// as "srv-1", they open it by that id and the cloud is asked too. The media ids shot-1 and bg-1
// are relied on by the tests further down.
cases::CaseDetail detail(std::string uuid, std::string external = "") {
    cases::CaseDetail d;
    d.external_id = std::move(external);
    d.client_uuid = std::move(uuid);
    d.status = "saved";
    d.plate = "ABC1D23";
    d.vehicle_make = "Fiat";
    d.captures.push_back({"cap-1", "screenshot", drawing_tree(one_circle()),
                          {{"shot-1", "screenshot", std::nullopt}, {"bg-1", "background", std::nullopt}}});
    return d;
}

// ---- the record ----------------------------------------------------------------------------

TEST(CaseOpenRecord, TheOpenCaseTakesScreenshotsClipsAndTheFirstVideoCapture) {
    cases::CaseDetail d;
    d.client_uuid = "c";
    // The padding and the capitals are deliberate: the unit must still be read as MI below.
    d.vehicle_distance_unit = " MI\t";
    d.vehicle_km = 12;
    d.problem_client_uuid = "p";
    // The background stands before the screenshot in s1, so the picture must be picked by its kind
    // and not its position. The clip in s2 sits in a screenshot capture and must still be listed
    // as a clip.
    d.captures = {
        {"s1", "screenshot", tree(R"({"x":1})"), {{"bg-a", "background", {}}, {"shot-a", "screenshot", {}}}},
        {"v1", "video", std::nullopt, {{"clip-1", "video_clip", 900u}}},
        {"v2", "video", std::nullopt, {{"clip-2", "video_clip", std::nullopt}}},
        {"s2", "screenshot", std::nullopt, {{"clip-3", "video_clip", 5u}}},
    };
    const CurrentCase c = current_case_from_detail(d);
    // Of the four captures only s1 and s2 are kept, in their order; v1 and v2 leave just their
    // clips and the first video capture's id.
    ASSERT_EQ(c.captures.size(), 2u);
    EXPECT_EQ(c.captures[0].media_uuid, "shot-a");
    EXPECT_EQ(c.captures[0].background_media_uuid, "bg-a");
    EXPECT_TRUE(c.captures[0].annotations);
    // s2 holds nothing but a clip, and a clip does not stand in for the missing screenshot.
    EXPECT_FALSE(c.captures[1].media_uuid);
    EXPECT_FALSE(c.captures[1].annotations);
    EXPECT_EQ(c.video_capture_uuid, "v1");
    // Clips are gathered over all four captures in order, each with the id of the capture that
    // holds it. The absent number of clip-2 stays absent and does not become 0.
    const std::vector<ClipRef> clips{{"clip-1", "v1", 900u}, {"clip-2", "v2", std::nullopt}, {"clip-3", "s2", 5u}};
    EXPECT_EQ(c.clips, clips);
    EXPECT_EQ(c.distance_unit, settings::DistanceUnit::MI);
    // The detail has no plate, and the record gives empty text for it.
    EXPECT_EQ(c.plate, "");
    // Holds without a plate or a make: the distance and its unit are the only vehicle fields set
    // here.
    EXPECT_TRUE(c.vehicle_known);
    EXPECT_EQ(c.problem_uuid, "p");

    // Outer blanks and letter case do not matter, but the rest must be exactly "mi": "M I" with
    // its inner blank and "mile" both fall back to KM.
    const std::pair<const char*, settings::DistanceUnit> units[] = {
        {"mi", settings::DistanceUnit::MI}, {" Mi ", settings::DistanceUnit::MI}, {"KM", settings::DistanceUnit::KM},
        {"M I", settings::DistanceUnit::KM}, {"mile", settings::DistanceUnit::KM}};
    for (const auto& [unit, expected] : units) {
        d.vehicle_distance_unit = unit;
        EXPECT_EQ(current_case_from_detail(d).distance_unit, expected) << unit;
    }
}

TEST(CaseOpenRecord, TheDrawingComesFromTheNewestAnnotatedScreenshot) {
    const auto circle = one_circle();
    cases::CaseDetail d;
    // The list runs from oldest to newest. The last capture has no annotations, so it is passed
    // over and the circle of the one before it is loaded.
    d.captures = {{"old", "screenshot", drawing_tree(circle), {}}, {"new", "screenshot", std::nullopt, {}}};
    EXPECT_EQ(loaded_drawing(d).content_hash(), circle.content_hash());
    // An unreadable newest drawing gives the empty one, not an older drawing.
    d.captures.push_back({"bad", "screenshot", tree(R"({"arrows":"no"})"), {}});
    EXPECT_EQ(loaded_drawing(d).content_hash(), elements::DrawingState::empty().content_hash());
    // A case without captures gives the empty drawing as well.
    EXPECT_EQ(loaded_drawing(cases::CaseDetail{}).content_hash(), elements::DrawingState::empty().content_hash());
}

// ---- the worker results --------------------------------------------------------------------

TEST(CaseWorkerResults, WhenAFetchedDiagnosticIsApplied) {
    const cases::CaseDetail cached = detail("case-1", "srv-1");
    // Differs from the cached copy only in its conclusion, which is enough to change the content
    // hash that the refresh compares.
    cases::CaseDetail changed = cached;
    changed.conclusion = "new";
    const std::string open = "case-1", other = "case-2";
    // One case of the table. The flag refresh chooses which of the two outcome functions runs; the
    // fields for the job's findings, pending and stale, reach only the refresh. A null open_case
    // means that no case is open, and an empty hint means that the status line is left alone.
    struct Row {
        const char* what;
        bool refresh;
        uint64_t generation;  // the view's is 5
        std::optional<SyncError> error;
        bool same_copy;
        const std::string* open_case;
        bool unsaved;
        bool pending;  // the job found local changes of the case waiting to be sent
        bool applied;
        std::optional<std::string> hint;
        bool stale = false;        // the refresh found the stored record changed here meanwhile
        uint64_t edited_open = 0;  // the open whose case the save form last edited
    };
    // A fetch answers the user's own choice, so only its generation and its error count: the
    // second row is applied over another case with an unsaved drawing. A refresh comes unasked and
    // is applied only if it belongs to open 5, differs from the cached copy, finds its case still
    // open, and meets no unsaved drawing, waiting change, newer stored record or edit made during
    // open 5. An edit made during open 4 does not hold it back. A failed refresh gives no hint,
    // since the cached copy is already on show.
    const Row rows[] = {
        {"fetched", false, 5, {}, false, nullptr, false, false, true, {}},
        {"fetched over another case", false, 5, {}, false, &other, true, true, true, {}},
        {"fetched for an older open", false, 4, {}, false, nullptr, false, false, false, {}},
        {"fetch offline", false, 5, SyncError::network("x"), false, nullptr, false, false, false, "open-case-offline-uncached"},
        {"fetch rate limited", false, 5, SyncError::rate_limited(), false, nullptr, false, false, false, "open-case-load-failed"},
        {"fetch failed, older open", false, 4, SyncError::auth(), false, nullptr, false, false, false, {}},
        {"refreshed and changed", true, 5, {}, false, &open, false, false, true, {}},
        {"refreshed, same copy", true, 5, {}, true, &open, false, false, false, {}},
        {"refreshed, older open", true, 4, {}, false, &open, false, false, false, {}},
        {"refreshed, another case open", true, 5, {}, false, &other, false, false, false, {}},
        {"refreshed, no case open", true, 5, {}, false, nullptr, false, false, false, {}},
        {"refreshed, unsaved drawing", true, 5, {}, false, &open, true, false, false, {}},
        {"refreshed, save still queued", true, 5, {}, false, &open, false, true, false, {}},
        {"refresh offline", true, 5, SyncError::network("x"), false, &open, false, false, false, {}},
        {"refreshed, older than a change stored here", true, 5, {}, false, &open, false, false, false, {}, true},
        {"refreshed, the open case edited since", true, 5, {}, false, &open, false, false, false, {}, false, 5},
        {"refreshed, edited during an older open", true, 5, {}, false, &open, false, false, true, {}, false, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        OpenCaseView view{5, r.open_case, r.unsaved, r.edited_open};
        cases::api::SyncResult<cases::CaseDetail> result = r.same_copy ? cached : changed;
        // The error replaces the copy chosen above, so same_copy has no effect in a row with an
        // error.
        if (r.error) result = std::unexpected(*r.error);
        // The refresh is given the hash of the cached copy, so the row with the same copy yields
        // an equal hash and nothing to apply.
        CaseResultOutcome out = r.refresh ? case_refreshed_outcome({r.generation, cached.content_hash(), "case-1", result,
                                                                    r.stale, r.pending},
                                                                   view)
                                          : case_fetched_outcome({"srv-1", r.generation, result}, view);
        EXPECT_EQ(out.apply.has_value(), r.applied);
        EXPECT_EQ(out.hint, r.hint);
    }
}

TEST(CaseWorkerResults, APlateLookupFillsOnlyTheLatestPlatesVehicle) {
    // The first vehicle has no plate and must be passed over. The other two both match ABC1D23
    // once case and hyphen are ignored, and the earlier one, v1, wins.
    sync::VehicleList list;
    list.vehicles = {{.external_id = "none"}, {.external_id = "v1", .plate = "abc-1d23"}, {.external_id = "v2", .plate = "ABC1D23"}};
    // The 2 inside the lookup is the number it was started with, and the last argument is the
    // latest number; they must be equal for a match to count.
    auto match = plate_lookup_match({"ABC1D23", 2, list}, 2);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->external_id, "v1");
    EXPECT_FALSE(plate_lookup_match({"ABC1D23", 1, list}, 2)) << "an older lookup";
    EXPECT_FALSE(plate_lookup_match({"XYZ9999", 2, list}, 2));
    EXPECT_FALSE(plate_lookup_match({"ABC1D23", 2, std::unexpected(SyncError::network("x"))}, 2));
}

// ---- through the application ---------------------------------------------------------------

class CaseOpenFlow : public cases_test::CloudTest, protected AppDriver {
protected:
    // The base set-up runs first because the mirror is opened through the cloud environment. The
    // connection then moves into the application, so what store() writes is what the application
    // reads. The locale is fixed before any hint is produced.
    void SetUp() override {
        CloudTest::SetUp();
        i18n::messages::set_locale("en");
        auto conn = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(conn);
        app.case_store.mirror->connection = std::move(*conn);
    }
    // Writes through the application's own connection, so it takes the mutex that guards it.
    void store(const cases::CaseDetail& d) {
        std::lock_guard lock(app.case_store.mirror->mutex);
        ASSERT_TRUE(cases::mirror::upsert_case_detail(app.case_store.mirror->connection, d));
    }
    // Frames until `done` holds (at most 2 s).
    template <class F>
    void frames_until(F done) {
        // The condition is tested before the first frame, so no frame runs if it already holds,
        // and the loop stops right after the frame that made it true. Tests that look at the state
        // between two answers depend on this. The pause gives worker threads time to answer.
        for (const test_support::Deadline patience; !patience.passed() && !done();) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Evaluates the condition once more, so it must be repeatable. A timeout ends this helper
        // but not the test that called it.
        ASSERT_TRUE(done());
    }
    std::string hint() const { return app.canvas.status_hint; }
    std::string text(std::string_view id) const { return i18n::messages::tr(id); }
};

// The case chip's rule: only a case that holds a capture can have an unsaved drawing; then the
// drawing is unsaved until its content is the one last saved.
TEST(CaseChip, OnlyACaseWithACaptureHasAnUnsavedDrawing) {
    // Needs neither the cloud nor a mirror, so it drives the application without the fixture. The
    // dirty mark is worked out during a frame, which is why each change below is followed by one
    // before the check.
    AppDriver d;
    CurrentCase c;
    c.case_uuid = "c";
    c.plate = "ABC1D23";
    d.app.case_state.current_case = c;
    d.frame();
    EXPECT_FALSE(d.app.case_state.drawing_dirty) << "no capture, so nothing saved that could differ";
    // An empty capture is enough: the rule asks whether there is one, not what it holds.
    d.app.case_state.current_case->captures.push_back({});
    d.frame();
    EXPECT_TRUE(d.app.case_state.drawing_dirty);
    d.app.case_state.drawing_saved(d.app.canvas.drawing_state.content_hash());
    d.frame();
    EXPECT_FALSE(d.app.case_state.drawing_dirty);
}

TEST_F(CaseOpenFlow, ALocalDiagnosticOpensAtOnceWithItsDrawingAndBackdrop) {
    // Kept for the undo at the end, which must bring back the drawing that was on the canvas
    // before the opening.
    const uint64_t before = app.canvas.drawing_state.content_hash();
    store(detail("case-1"));
    // This is the route of a case named at start-up; the other tests go through
    // requests.open_diagnostic or call open_case themselves.
    app.startup.pending_open_case = "local-d-case-1";
    frames_until([&] { return app.case_state.current_case.has_value(); });
    EXPECT_EQ(*app.case_state.current_case, current_case_from_detail(detail("case-1")));
    EXPECT_EQ(app.canvas.drawing_state.content_hash(), one_circle().content_hash());
    EXPECT_EQ(app.panel.background.requested(), "bg-1");
    // The drawing just loaded counts as saved, although the case holds a capture.
    EXPECT_FALSE(app.case_state.drawing_dirty);
    EXPECT_EQ(hint(), text("open-case-loaded"));
    EXPECT_EQ(cloud_.request_count(), 0u) << "a local diagnostic is never fetched";
    // The opening is a single undo step.
    app.canvas.undo();
    EXPECT_EQ(app.canvas.drawing_state.content_hash(), before);
}

TEST_F(CaseOpenFlow, ACachedServerDiagnosticShowsAtOnceAndTakesTheNewerCopy) {
    store(detail("case-1", "srv-1"));
    cases::CaseDetail newer = detail("case-1", "srv-1");
    newer.conclusion = "Injector 3";
    cloud_.put_case_detail("srv-1", newer.to_json());
    app.requests.open_diagnostic = "srv-1";
    frames_until([&] { return app.case_state.current_case.has_value(); });
    // The wait ended with the frame that showed the mirror's copy, which has no conclusion; the
    // cloud's copy arrives in a later frame.
    EXPECT_FALSE(app.case_state.current_case->conclusion);
    frames_until([&] { return app.case_state.current_case->conclusion.has_value(); });
    EXPECT_EQ(app.case_state.current_case->conclusion, "Injector 3");
}

// A picture of the opened case that waits for its upload keeps no newer copy from the open case:
// the case's own text went, and the copy filed keeps the picture. Nothing of the outbox is read on
// the frame's thread, which a large restore waiting to go out fills with tens of thousands of
// items.
TEST_F(CaseOpenFlow, APictureWaitingToGoKeepsNoNewerCopyFromTheOpenCase) {
    struct Asked {
        std::mutex mutex;
        std::vector<std::thread::id> threads;
    };
    // Shared with the hook below, which worker threads may call, so the record lives as long as
    // either holder needs it.
    auto asked = std::make_shared<Asked>();
    // Puts the former hooks back when the test ends, also when an ASSERT leaves it early;
    // otherwise later tests would run with the replaced one.
    struct SideBack {
        std::shared_ptr<const sync::MediaSide> side = sync::media_side();
        ~SideBack() { sync::set_media_side(*side); }
    } side_back;
    // Starts from a copy of the present hooks, so only has_media_for changes. It answers true for
    // whatever case it is asked about, as if a picture were always waiting.
    sync::MediaSide side = *side_back.side;
    side.has_media_for = [asked](std::string_view) {
        std::lock_guard lock(asked->mutex);
        asked->threads.push_back(std::this_thread::get_id());
        return true;
    };
    sync::set_media_side(std::move(side));

    store(detail("case-1", "srv-1"));
    cases::CaseDetail newer = detail("case-1", "srv-1");
    newer.conclusion = "Injector 3";
    cloud_.put_case_detail("srv-1", newer.to_json());
    app.requests.open_diagnostic = "srv-1";
    frames_until([&] { return app.case_state.current_case.has_value(); });
    frames_until([&] { return app.case_state.current_case->conclusion.has_value(); });
    EXPECT_EQ(app.case_state.current_case->conclusion, "Injector 3");
    std::lock_guard lock(asked->mutex);
    // The other threads may ask as often as they like; only the thread that runs the frames, which
    // is this one, must not appear.
    for (const std::thread::id& id : asked->threads) EXPECT_NE(id, std::this_thread::get_id()) << "asked on the frame's thread";
}

// A save into the open diagnostic made after its refresh was fetched, and before the frame took
// the refresh: the job found nothing waiting, and the save's changes are not queued yet; the
// refreshed copy still replaces nothing.
TEST_F(CaseOpenFlow, ASaveMadeWhileTheRefreshWasOnItsWayKeepsTheCanvas) {
    store(detail("case-1", "srv-1"));
    cases::CaseDetail newer = detail("case-1", "srv-1");
    newer.conclusion = "Injector 3";
    cloud_.put_case_detail("srv-1", newer.to_json());
    app.requests.open_diagnostic = "srv-1";
    // Stops at the frame that shows the cached copy. No further frame may run before the save
    // below, or it could take the refresh first.
    frames_until([&] { return app.case_state.current_case.has_value(); });
    // The refresh has posted its answer; no frame has taken it.
    ASSERT_TRUE(test_support::threads_ended("cases-read"));
    ASSERT_TRUE(app.save_to_case(SaveRequest{.updated = true, .first_vector_capture = true}));
    // This frame takes the refresh, which now finds the case edited since it was opened. The
    // conclusion staying absent shows that the cached copy was kept.
    frame();
    EXPECT_FALSE(app.case_state.current_case->conclusion);
}

// In local-only storage a diagnostic the cloud has opens from this computer, and a picture of it
// queued before the switch, which waits in the outbox for the case's server id, goes out once the
// opening has learnt that id.
TEST_F(CaseOpenFlow, InLocalOnlyStorageOpeningACaseTheCloudHasSendsItsWaitingPicture) {
    // Remembers the storage mode and restores it on leaving the test, also after a failed ASSERT,
    // because the setting would otherwise carry over to later tests.
    struct ModeBack {
        std::optional<settings::CaseStorageMode> mode =
            settings::read([](const settings::Settings& s) { return s.case_storage_mode; });
        ~ModeBack() {
            settings::update([m = mode](settings::Settings& s) { s.case_storage_mode = m; });
        }
    } mode_back;
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::LocalOnly; });
    store(detail("case-1", "srv-1"));
    const auto outbox = cases::media_outbox::dir();
    ASSERT_TRUE(outbox) << outbox.error();
    // Put straight into the outbox under the client uuid case-1, with no server id, which is what
    // makes it wait until the opening supplies one.
    ASSERT_TRUE(cases::media_outbox::stage(*outbox, {"shot-1", "case-1", "cap-1", "screenshot", "image/png", {}},
                                           std::vector<uint8_t>(64, 9)));
    app.requests.open_diagnostic = "srv-1";
    frames_until([&] { return app.case_state.current_case.has_value(); });
    // No frame is driven while waiting, so the upload has to come from work that the opening has
    // already started.
    EXPECT_TRUE(test_support::wait_until([&] { return cloud_.media_bytes("shot-1").has_value(); }))
        << "the picture waits for another start of the drains";
}

TEST_F(CaseOpenFlow, OfflineTheCachedCopyStaysAndAnUncachedOneSaysSo) {
    store(detail("case-1", "srv-1"));
    // The connection is dropped without an answer, which the application must take as being
    // offline.
    cloud_.script("GET", "/cases/srv-1", {.drop = true});
    app.requests.open_diagnostic = "srv-1";
    frame();
    frames_until([&] { return cloud_.request_count() >= 1; });
    // The request has reached the cloud, but its failure may still be on its way; a few more
    // frames give it the chance to disturb the case or the hint, which it must not do.
    for (int i = 0; i < 5; ++i) frame();
    ASSERT_TRUE(app.case_state.current_case);
    EXPECT_EQ(app.case_state.current_case->case_uuid, "case-1");
    EXPECT_EQ(hint(), text("open-case-loaded"));

    cloud_.script("GET", "/cases/srv-9", {.drop = true});
    app.open_case("srv-9");
    // Set by open_case itself, before any frame has run.
    EXPECT_EQ(hint(), text("open-case-loading"));
    frames_until([&] { return hint() == text("open-case-offline-uncached"); });
    // A failed opening leaves the case that was open before it in place.
    EXPECT_EQ(app.case_state.current_case->case_uuid, "case-1");
}

TEST_F(CaseOpenFlow, OnlyTheLastDiagnosticChosenIsShown) {
    // C (cached) is replaced by A before the mirror's answer is taken; A (not cached) answers
    // late from the cloud; B (cached) is chosen meanwhile.
    cloud_.put_case_detail("srv-a", detail("case-a", "srv-a").to_json());
    // The delay keeps A's answer back while B is chosen and shown.
    cloud_.script("GET", "/cases/srv-a", {.body = detail("case-a", "srv-a").to_json(), .delay_ms = 300});
    store(detail("case-b"));
    store(detail("case-c"));
    // No frame runs between these two calls, so the answer for C can be taken only after A has
    // replaced it.
    app.open_case("local-d-case-c");
    app.open_case("srv-a");
    frames_until([&] { return cloud_.request_count() >= 1; });
    EXPECT_FALSE(app.case_state.current_case) << "the replaced open's answer is dropped";
    app.open_case("local-d-case-b");
    frames_until([&] { return app.case_state.current_case.has_value(); });
    EXPECT_EQ(app.case_state.current_case->case_uuid, "case-b");
    // A's late answer is on the channel once its read has ended; the next frame takes it.
    ASSERT_TRUE(test_support::threads_ended("cases-read"));
    // Takes A's answer, which belongs to an older open: neither the case nor the hint may change.
    frame();
    EXPECT_EQ(app.case_state.current_case->case_uuid, "case-b");
    EXPECT_EQ(hint(), text("open-case-loaded"));
}

TEST_F(CaseOpenFlow, WithACaseOpenTheUserIsAskedWhereToOpen) {
    store(detail("case-1"));
    store(detail("case-2"));
    // Calling open_case directly opens without a question; the question belongs to
    // requests.open_diagnostic, used below.
    app.open_case("local-d-case-1");
    frames_until([&] { return app.case_state.current_case.has_value(); });
    app.requests.open_diagnostic = "local-d-case-2";
    frame();
    EXPECT_EQ(app.case_state.current_case->case_uuid, "case-1");
    ASSERT_TRUE(app.dialogs.open_target.open);
    EXPECT_EQ(app.dialogs.open_target.diagnostic_id, "local-d-case-2");

    ui::open_target_dialog::cancel(app.dialogs.open_target);
    frame();
    // Cancelling leads back to the case browser, and the same frame clears the cancelled mark so
    // that it acts only once.
    EXPECT_TRUE(app.requests.open_case_browser);
    EXPECT_FALSE(app.dialogs.open_target.cancelled);

    app.requests.open_diagnostic = "local-d-case-2";
    frame();
    // With false the chosen diagnostic takes the place of the open one. The next frame closes the
    // dialog and starts the opening, and the case changes once the mirror has answered.
    ui::open_target_dialog::choose(app.dialogs.open_target, false);
    frame();
    EXPECT_FALSE(app.dialogs.open_target.open);
    frames_until([&] { return app.case_state.current_case->case_uuid == "case-2"; });
}

}  // namespace
}  // namespace app
