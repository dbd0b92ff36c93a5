// The vehicle and problem outboxes: their records, file names, what each drain sends and what
// each answer does to the file and the failure mark; and the single-flight gate.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "cases/api/failure_marker.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/problem_drain.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/vehicle_ops.hpp"
#include "cloud_fixture.hpp"
#include "support/deadline.hpp"
#include "test_support.hpp"

namespace {

namespace sync = cases::sync;
using Reply = test_support::FakeCloud::Reply;

// Shares the base fixture's fake cloud: a test queues operations as files, runs the drain on its
// own thread, then compares the requests cloud_ recorded with the files left in the outbox.
class OperationDrains : public cases_test::CloudTest {};

// Reading accepts members in a different order and drops unknown ones such as the nested "x",
// while absent optional members become empty strings. Writing gives a fixed order with the empty
// members included, so the bytes compared below are exact.
TEST(VehicleOpJson, Forms) {
    auto op = sync::VehicleOp::from_json(R"({"plate":"P","x":{"y":1},"vehicle_external_id":"v","op":"update"})");
    ASSERT_TRUE(op);
    // The positional fields are vehicle id, plate, previous plate, make, model and owner; the
    // queue calls further down rely on the same order.
    EXPECT_EQ(*op, (sync::VehicleOp{"v", "P", "", "", "", ""}));
    EXPECT_EQ(*op->to_json(),
              R"({"op":"update","vehicle_external_id":"v","plate":"P","previous_plate":"","make":"","model":"","owner":""})");
    // In turn: no vehicle id, no plate, an op other than update, no op, a null where a string
    // belongs, and the same member given twice. Being optional does not excuse make from being a
    // string when it is present.
    for (const char* bad : {R"({"op":"update","plate":"P"})", R"({"op":"update","vehicle_external_id":"v"})",
                            R"({"op":"delete","vehicle_external_id":"v","plate":"P"})",
                            R"({"vehicle_external_id":"v","plate":"P"})",
                            R"({"op":"update","vehicle_external_id":"v","plate":"P","make":null})",
                            R"({"op":"update","vehicle_external_id":"v","plate":"P","plate":"Q"})"}) {
        EXPECT_FALSE(sync::VehicleOp::from_json(bad)) << bad;
    }
}

// The op member selects which others matter: a status record without notes is written back with
// empty notes, while a label record loses the stray status "x" it was read with.
TEST(ProblemOpJson, Forms) {
    auto s = sync::ProblemOp::from_json(R"({"problem_external_id":"p","status":"resolved","op":"status"})");
    ASSERT_TRUE(s);
    EXPECT_EQ(*s->to_json(), R"({"op":"status","problem_external_id":"p","status":"resolved","notes":""})");
    auto l = sync::ProblemOp::from_json(R"({"op":"label","problem_external_id":"p","label":"L","status":"x"})");
    ASSERT_TRUE(l);
    EXPECT_EQ(*l->to_json(), R"({"op":"label","problem_external_id":"p","label":"L"})");
    // The last text has all that a label record needs except op, and is still refused: the kind is
    // not inferred from the members present.
    for (const char* bad : {R"({"op":"status","problem_external_id":"p"})", R"({"op":"update","problem_external_id":"p","status":"s"})",
                            R"({"op":"label","problem_external_id":"p"})", R"({"problem_external_id":"p","label":"L"})"}) {
        EXPECT_FALSE(sync::ProblemOp::from_json(bad)) << bad;
    }
}

// A status change a backup brought is told from the user's by its origin, written only for it: a
// record of the previous release, which has no origin, is the user's, and keeps its bytes.
TEST(ProblemOpJson, OnlyARecordOfABackupsStatusCarriesItsOrigin) {
    // Three origins are told apart: absent, "backup" and an unknown value. The unknown one is read
    // without error as the user's own change, and its origin is not written back.
    const struct {
        const char* text;
        bool restored;
        const char* written;
    } cases[] = {
        {R"({"op":"status","problem_external_id":"p","status":"resolved","notes":"n"})", false,
         R"({"op":"status","problem_external_id":"p","status":"resolved","notes":"n"})"},
        {R"({"op":"status","problem_external_id":"p","status":"resolved","notes":"","origin":"backup"})", true,
         R"({"op":"status","problem_external_id":"p","status":"resolved","notes":"","origin":"backup"})"},
        {R"({"op":"status","problem_external_id":"p","status":"resolved","notes":"","origin":"elsewhere"})", false,
         R"({"op":"status","problem_external_id":"p","status":"resolved","notes":""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto op = sync::ProblemOp::from_json(c.text);
        ASSERT_TRUE(op) << op.error();
        // std::get throws if the record was parsed as a label, so this line checks the kind as
        // well as the flag.
        EXPECT_EQ(std::get<sync::ProblemStatusOp>(op->op).restored, c.restored);
        EXPECT_EQ(*op->to_json(), c.written);
    }
}

// Two edits of one vehicle share a file. The merge takes the newer plate and owner but keeps the
// previous plate of the first edit: OLD-0 to NEW-1 to NEWER-2 becomes OLD-0 to NEWER-2, since
// NEW-1 was never sent.
TEST_F(OperationDrains, VehicleEditsMergeAndSendFourMembers) {
    ASSERT_TRUE(sync::queue_vehicle_op({"veh/1", "NEW-1", "OLD-0", "Fiat", "Uno", ""}));
    ASSERT_TRUE(sync::queue_vehicle_op({"veh/1", "NEWER-2", "NEW-1", "Fiat", "Uno", "Ana"}));
    const auto dir = *sync::vehicle_outbox_dir();
    // The slash in the id is escaped twice in different ways: ~2F in the file name, where a raw
    // slash would mean a subfolder, and %2F in the request path, where it would start a new
    // segment.
    EXPECT_TRUE(std::filesystem::exists(dir / "v-veh~2F1.json"));
    const auto ops = sync::pending_vehicle_ops();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].previous_plate, "OLD-0");  // the plate the server knew

    sync::drain_vehicle_outbox();
    const auto reqs = cloud_.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, "/cases/vehicles/veh%2F1");
    // The previous plate stays in the local record and is not sent; the owner goes out under the
    // name ownerName.
    EXPECT_EQ(reqs[0].body, R"({"make":"Fiat","model":"Uno","ownerName":"Ana","plate":"NEWER-2"})");
    EXPECT_TRUE(sync::pending_vehicle_ops().empty());
}

// The file name's prefix, l- or s-, keeps a label and a status of the same problem from replacing
// each other. A second status does replace the first as a whole: the result is "open" with empty
// notes, not with the earlier "fixed".
TEST_F(OperationDrains, ProblemChangesKeepKindsApart) {
    ASSERT_TRUE(sync::queue_problem_op({sync::ProblemLabelOp{"p-1", "noise"}}));
    ASSERT_TRUE(sync::queue_problem_op({sync::ProblemStatusOp{"p-1", "resolved", "fixed"}}));
    ASSERT_TRUE(sync::queue_problem_op({sync::ProblemStatusOp{"p-1", "open", ""}}));
    const auto dir = *sync::problem_outbox_dir();
    EXPECT_TRUE(std::filesystem::exists(dir / "l-p-1.json"));
    EXPECT_TRUE(std::filesystem::exists(dir / "s-p-1.json"));
    // An id of characters a file name cannot hold still names its own file.
    ASSERT_TRUE(sync::queue_problem_op({sync::ProblemLabelOp{"???", "x"}}));
    EXPECT_TRUE(std::filesystem::exists(dir / "l-~3F~3F~3F.json"));

    sync::drain_problem_outbox();
    // Keyed by target, so the test does not depend on the order in which the files are sent. A
    // request that was never made reads as an empty body and fails its comparison.
    std::map<std::string, std::string> bodies;
    for (const auto& r : cloud_.requests()) bodies[r.target] = r.body;
    EXPECT_EQ(bodies["/cases/problems/p-1/label"], R"({"label":"noise"})");
    EXPECT_EQ(bodies["/cases/problems/p-1/status"], R"({"notes":"","status":"open"})");
    EXPECT_EQ(bodies["/cases/problems/%3F%3F%3F/label"], R"({"label":"x"})");
    EXPECT_TRUE(sync::pending_problem_ops().empty());
}

// Each round queues two edits and scripts an answer for the first one alone. What happens to the
// second shows whether the pass went on after that answer or stopped there.
TEST_F(OperationDrains, AnswersDecideFileAndMark) {
    struct Case {
        const char* what;
        Reply reply;
        // Gone from its place in the outbox, which is also true of a refused edit that was moved
        // to the rejected folder.
        bool first_removed;
        bool second_sent;
        bool marked;
    };
    // Three outcomes for the first file: 404, 400 and 409 take it out of the outbox and the pass
    // goes on; 422 keeps it and the pass still goes on; 401, 403, 429, 500 and a dropped
    // connection keep it and end the pass.
    const Case cases[] = {
        {"404", {.status = 404}, true, true, false},
        {"400", {.status = 400}, true, true, true},  // leaves the mark as it was (set before)
        {"409", {.status = 409}, true, true, true},
        {"401", {.status = 401}, false, false, true},
        {"403", {.status = 403}, false, false, true},
        {"422", {.status = 422}, false, true, true},
        {"429", {.status = 429}, false, false, true},
        {"500", {.status = 500}, false, false, true},
        {"dropped", {.drop = true}, false, false, true},
    };
    const auto dir = *sync::problem_outbox_dir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A scan that the previous round's pass started publishes the refused edits it counted;
        // published in this round, its older count would overwrite this round's.
        ASSERT_TRUE(test_support::wait_until([] { return sync::outbox_scans_outstanding() == 0; }));
        // remove_all rather than remove, because a refused edit of an earlier round leaves a
        // rejected folder with a file in it.
        for (const auto& f : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(f.path());
        cases::sync::sync_counts().rejected_edits.store(0);
        ASSERT_TRUE(sync::queue_problem_op({sync::ProblemLabelOp{"pa", "a"}}));
        ASSERT_TRUE(sync::queue_problem_op({sync::ProblemLabelOp{"pb", "b"}}));
        // The outbox's own reading decides which edit counts as first, so the scripted target
        // follows it instead of assuming that "pa" is sent before "pb".
        auto entries = *sync::read_problem_outbox(dir);
        const auto first = entries[0].path;
        const auto second = entries[1].path;
        cloud_.script("POST", "/cases/problems/" + entries[0].op.problem_external_id() + "/label", c.reply);
        // Marked beforehand so that the outcomes can be told apart afterwards: zero means cleared,
        // the same time means untouched, a later time means marked again.
        cases::api::mark_cloud_failure();
        const uint64_t before_mark = cases::api::last_cloud_failure_ms();
        const size_t before = cloud_.request_count();

        sync::drain_problem_outbox();

        EXPECT_EQ(!std::filesystem::exists(first), c.first_removed);
        EXPECT_EQ(cloud_.request_count() - before, c.second_sent ? 2u : 1u);
        EXPECT_EQ(!std::filesystem::exists(second), c.second_sent);
        // A refused edit is kept aside, never resent, and counted for the user.
        const bool refused = std::string(c.what) == "400" || std::string(c.what) == "409";
        EXPECT_EQ(std::filesystem::exists(dir / sync::kRejectedDir / first.filename()), refused);
        EXPECT_EQ(cases::sync::sync_counts().rejected_edits.load(), refused ? 1u : 0u);
        // Files still waiting, without the rejected ones: 409 gives 0 + 0, 422 gives 1 + 0, and
        // 500 gives 1 + 1 = 2.
        EXPECT_EQ(sync::pending_problem_ops().size(), (c.first_removed ? 0u : 1u) + (c.second_sent ? 0u : 1u));
        // The order of the branches matters: 422 belongs to the second, where the other edit's
        // success has cleared the mark. The last branch accepts an equal time because a new mark
        // can fall in the same millisecond as the old one.
        if (std::string(c.what) == "404") EXPECT_EQ(cases::api::last_cloud_failure_ms(), 0u);
        else if (c.second_sent) EXPECT_EQ(cases::api::last_cloud_failure_ms(), 0u);  // cleared by the second's success
        else if (std::string(c.what) == "401" || std::string(c.what) == "403") EXPECT_EQ(cases::api::last_cloud_failure_ms(), before_mark);
        else EXPECT_GE(cases::api::last_cloud_failure_ms(), before_mark);
    }
}

// With the cloud installed this way both drains must end before the first request, and leave the
// queued files for a later pass.
TEST_F(OperationDrains, NoTokenKeepsEveryFile) {
    install(false);
    ASSERT_TRUE(sync::queue_vehicle_op({"v1", "P", "Q", "", "", ""}));
    ASSERT_TRUE(sync::queue_problem_op({sync::ProblemStatusOp{"p", "open", ""}}));
    sync::drain_vehicle_outbox();
    sync::drain_problem_outbox();
    EXPECT_EQ(cloud_.request_count(), 0u);
    EXPECT_EQ(sync::pending_vehicle_ops().size(), 1u);
    EXPECT_EQ(sync::pending_problem_ops().size(), 1u);
}

TEST_F(OperationDrains, EditDuringItsRequestIsKeptForTheNextPass) {
    using test_support::kPatience;
    // The limits are nested: the fake cloud holds its answer for at most twice the patience, and
    // the client waits three times, so the hold ends before the client's own limit.
    install(true, true, 3 * kPatience);  // the held answer is not given up by the client
    ASSERT_TRUE(sync::queue_vehicle_op({"v1", "A", "Z", "", "", ""}));
    // The fake cloud holds its answer until the second edit is queued, however long that takes.
    std::promise<void> edited;
    std::shared_future<void> released = edited.get_future().share();
    // The future is captured by value, so the handler keeps its own share of it, and the bounded
    // wait lets the server go on even if the promise were never fulfilled.
    cloud_.script("POST", "/cases/vehicles/v1", {.status = 200, .hold = [released] { released.wait_for(2 * kPatience); }});
    std::thread drain([] { sync::drain_vehicle_outbox(); });
    const bool sent = test_support::wait_until([&] { return cloud_.request_count() > 0; });
    // Queued after the request for plate A has arrived and before its answer, so the drain must
    // notice on success that the file no longer holds what it sent.
    const bool queued = sync::queue_vehicle_op({"v1", "B", "A", "", "", ""}).has_value();
    // Release and join come before the assertions: an ASSERT that returned earlier would destroy a
    // joinable thread, which terminates the program.
    edited.set_value();
    drain.join();
    ASSERT_TRUE(sent);
    ASSERT_TRUE(queued);
    const auto ops = sync::pending_vehicle_ops();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].plate, "B");
    // The merge ran while A was still unanswered, so the previous plate is the first edit's Z, not
    // the A that the second edit named.
    EXPECT_EQ(ops[0].previous_plate, "Z");
}

class DrainGateTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The starter is process-wide and the tests' lambdas capture locals by reference; left in
        // place, it would be called after those locals are gone.
        sync::set_redrain_starter({});
    }
    // The starter serves every gate of the process, the outbox scan's among them (each sending
    // pass starts a scan when it ends): the test's own starter sees only the reruns of its
    // drain, and the others start as usual.
    static void start_test_reruns_with(std::function<std::thread(std::function<void()>)> start) {
        sync::set_redrain_starter([start = std::move(start)](std::string name, std::function<void()> fn) {
            if (name != "test-redrain") return std::thread(std::move(fn));
            return start(std::move(fn));
        });
    }
};

// A request for a rerun is a flag, not a count: three refused passes during the owned one lead to
// a single rerun.
TEST_F(DrainGateTest, CallsDuringAPassGiveOneRerun) {
    sync::DrainGate gate;
    std::atomic<int> starts{0};
    std::atomic<int> reruns{0};
    start_test_reruns_with([&](std::function<void()> fn) {
        ++starts;
        return std::thread(std::move(fn));
    });
    {
        sync::GatePass pass(gate, "test-redrain", [&] { ++reruns; });
        ASSERT_TRUE(pass.owned());
        // Each refused pass is a temporary destroyed at once. The next one is refused too, which
        // shows that leaving without ownership does not release the gate. Their empty functions
        // would not raise reruns, so the count below comes from the owner's function.
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(sync::GatePass(gate, "test-redrain", [] {}).owned());
    }
    for (const test_support::Deadline patience; !patience.passed() && reruns.load() == 0;) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(starts.load(), 1);
    EXPECT_EQ(reruns.load(), 1);
    EXPECT_FALSE(gate.rerun.load());
    EXPECT_FALSE(gate.running.load());
}

TEST_F(DrainGateTest, ARerunThatCannotStartStaysRequested) {
    sync::DrainGate gate;
    // A plain int is enough here: the starter is called on this thread as the owning pass ends,
    // and no rerun thread is created.
    int starts = 0;
    start_test_reruns_with([&](std::function<void()>) {
        ++starts;
        // A default-constructed thread is not joinable, which is how the starter reports that it
        // has nothing running.
        return std::thread();  // could not be created
    });
    // The count covers the whole process, so the test compares with its value at the start rather
    // than with zero.
    const uint32_t before = sync::drain_passes_running();
    {
        sync::GatePass pass(gate, "test-redrain", [] {});
        EXPECT_FALSE(sync::GatePass(gate, "test-redrain", [] {}).owned());
        // Only the owning pass counts as running.
        EXPECT_EQ(sync::drain_passes_running(), before + 1);
    }
    // The failed start must give its count back, or a waiter would wait for a rerun that never
    // comes; the request itself survives in the flag.
    EXPECT_EQ(sync::drain_passes_running(), before);
    EXPECT_TRUE(gate.rerun.load());
    { sync::GatePass pass(gate, "test-redrain", [] {}); }  // the next pass tries again
    EXPECT_EQ(starts, 2);
}

// A waiter (the test world's tear-down, the hand-over to the recorder) must not see the gate
// idle while the rerun a pass asked for has not run yet.
TEST_F(DrainGateTest, ARerunCountsAsRunningFromThePassEndUntilItHasRun) {
    sync::DrainGate gate;
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    // The rerun's thread exists but is held before its function, which keeps open the interval
    // between the pass's end and the rerun's work.
    start_test_reruns_with([&](std::function<void()> fn) {
        return std::thread([released, fn = std::move(fn)] {
            released.wait();
            fn();
        });
    });
    const uint32_t before = sync::drain_passes_running();
    std::atomic<bool> ran{false};
    {
        sync::GatePass pass(gate, "test-redrain", [&] { ran = true; });
        EXPECT_FALSE(sync::GatePass(gate, "test-redrain", [] {}).owned());
    }
    // The pass has ended and the rerun is held, yet the total is still one above the start: the
    // rerun has taken over the place of the pass.
    EXPECT_EQ(sync::drain_passes_running(), before + 1);
    EXPECT_EQ(gate.reruns_waiting.load(), 1u);
    go.set_value();
    // Waits for the count and not for ran, because ran is set inside the rerun's function, before
    // the count goes down.
    for (const test_support::Deadline patience; !patience.passed() && sync::drain_passes_running() != before;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(sync::drain_passes_running(), before);
    EXPECT_EQ(gate.reruns_waiting.load(), 0u);
}

// Unwinding destroys the pass, and its destructor is what frees the gate; otherwise one failed
// drain would block the later ones.
TEST(DrainGate, APassThatThrowsStillLeaves) {
    sync::DrainGate gate;
    try {
        sync::GatePass pass(gate, "x", [] {});
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(gate.running.load());
    EXPECT_TRUE(sync::GatePass(gate, "x", [] {}).owned());
}

}  // namespace
