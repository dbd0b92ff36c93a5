// What one pass of the media drain looks at and what it sends: with thousands of items waiting
// for their cases to be delivered (as after a large restore), it reads the meta files of the
// items it can send only, and sends those in the order a listing of the folders gives; an item
// goes when its turn comes if its case is delivered by then, however the delivered cases changed
// during the pass; and an upload is filed without waiting for another lane's request.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "cases/media/outbox_index.hpp"
#include "cases/media/sealed_media.hpp"
#include "cases/sync/case_in_flight.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/restore_queue.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cloud_fixture.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/held_reply.hpp"

// The threads the process starts, counted while a test asks for it.
std::atomic<bool> g_count_threads{false};
std::atomic<int> g_threads_started{0};

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    if (g_count_threads.load()) g_threads_started.fetch_add(1);
    return real(thread, attr, start, arg);
}

namespace {

namespace fs = std::filesystem;
namespace outbox = cases::media_outbox;
using Reply = test_support::FakeCloud::Reply;

cases::MediaMeta shot(const std::string& id, const std::string& case_id) {
    return {id, case_id, "cap-" + case_id, "screenshot", "image/png", std::nullopt};
}

std::string server_id(const std::string& case_id) { return "srv-" + case_id; }

class MediaDrainPass : public cases_test::CloudTest {
protected:
    // A cloud that keeps its connections open, as a real one does.
    MediaDrainPass() : CloudTest(100'000) {}

    void SetUp() override {
        CloudTest::SetUp();
        settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
        root_ = *outbox::dir();
    }

    // The restored cases whose items wait: marked for the push that queues them, as an import
    // leaves them.
    static void mark_restored(int items) {
        std::vector<std::string> cases;
        for (int i = 0; i < items; i += 3) cases.push_back(fmt::format("restored-{}", i / 3));
        cases::sync::mark_cases_for_a_later_push(cases);
        ASSERT_EQ(cases::sync::cases_marked_to_queue().size(), cases.size());
    }

    // An item another process of the program left: files put in place by a rename, data first.
    // Its bytes are never opened here (its case is not delivered).
    void leave_item(const cases::MediaMeta& m) const {
        auto put = [&](const std::string& name, std::string_view text) {
            const fs::path temp = root_ / (name + ".tmp");
            std::ofstream(temp, std::ios::binary) << text;
            fs::rename(temp, root_ / name);
        };
        put(m.media_client_uuid + ".png", "sealed");
        put(m.media_client_uuid + ".json", cases::MediaMeta::to_json(m));
    }

    // An item that can be sent, sealed with the data key, into `folder` (the outbox or a pair
    // staging folder).
    void stage(const fs::path& folder, const cases::MediaMeta& m) const {
        const auto st = outbox::stage(folder, m, std::vector<uint8_t>(64, 7));
        ASSERT_TRUE(st) << st.error();
    }

    // The media ids of the delivered cases' items, in the order a listing of the folders gives.
    std::vector<std::string> listed_ids_of(const std::unordered_set<std::string>& cases) const {
        std::vector<std::string> ids;
        const auto items = outbox::read_all(root_);  // held: a range over a temporary's value would dangle
        if (!items) return ids;
        for (const auto& item : *items) {
            if (cases.contains(item.meta.case_client_uuid)) ids.push_back(item.meta.media_client_uuid);
        }
        return ids;
    }

    // The media ids the pass tried to send, in the order it tried them.
    std::vector<std::string> attempted() const {
        std::vector<std::string> ids;
        for (const auto& r : cloud_.requests()) {
            if (r.method != "POST" || r.segments.empty() || r.segments.back() != "presign") continue;
            ids.push_back(nlohmann::json::parse(r.body).value("mediaClientUuid", ""));
        }
        return ids;
    }

    fs::path root_;
};

TEST_F(MediaDrainPass, ReadsTheMetaFilesOfSendableItemsOnlyAndSendsThemInListingOrder) {
    constexpr int kWaiting = 600;
    for (int i = 0; i < kWaiting; ++i) leave_item(shot(fmt::format("waiting-{}", i), fmt::format("restored-{}", i / 3)));
    mark_restored(kWaiting);
    // Two delivered cases, with items at the top level and in two pair folders.
    for (const char* id : {"d1-a", "d1-b", "d1-c"}) stage(root_, shot(id, "case-d1"));
    for (const char* id : {"d2-a", "d2-b"}) stage(root_, shot(id, "case-d2"));
    for (const auto& [key, a, b] : {std::tuple{"p1.q1", "p1", "q1"}, std::tuple{"p2.q2", "p2", "q2"}}) {
        const fs::path staging = root_ / fmt::format(".pair-staging-{}", key);
        fs::create_directories(staging);
        stage(staging, shot(a, "case-d1"));
        stage(staging, shot(b, "case-d2"));
        fs::rename(staging, root_ / fmt::format("pair-{}", key));
    }
    for (const char* c : {"case-d1", "case-d2"}) cases::sync::mark_case_delivered(c, server_id(c));
    const std::vector<std::string> expected = listed_ids_of({"case-d1", "case-d2"});
    ASSERT_EQ(expected.size(), 9u);
    // The process has read the folder before, as the count of waiting work does at start.
    ASSERT_EQ(outbox::pending_count(), static_cast<size_t>(kWaiting) + expected.size());

    const uint64_t reads = outbox::meta_files_read_on_this_thread();
    cases::sync::drain_media_outbox();
    EXPECT_LE(outbox::meta_files_read_on_this_thread() - reads, expected.size())
        << "no meta file of an item whose case is not delivered is read";
    EXPECT_EQ(attempted(), expected);
    for (const std::string& id : expected) EXPECT_TRUE(cases::media_cache::is_cached(id)) << id;
    EXPECT_EQ(outbox::pending_count(), static_cast<size_t>(kWaiting));
}

// A pass costs what it sends, not what waits: with hundreds of items of undelivered cases waiting
// (thousands after a restore), sending a few dozen lists the outbox folder at most once, starts no
// thread per item, keeps one connection to the cloud, and saves the settings file (the storage
// figures each answer reports) once, after the last item.
TEST_F(MediaDrainPass, APassCostsWhatItSendsNotWhatWaits) {
    constexpr int kWaiting = 300;
    constexpr int kSent = 30;
    for (int i = 0; i < kWaiting; ++i) leave_item(shot(fmt::format("waiting-{}", i), fmt::format("restored-{}", i / 3)));
    mark_restored(kWaiting);
    cases::sync::DeliveredPairs delivered;
    for (int i = 0; i < kSent; ++i) {
        const std::string case_id = fmt::format("case-s{}", i);
        stage(root_, shot(fmt::format("send-{}", i), case_id));
        delivered.emplace_back(case_id, server_id(case_id));
    }
    cases::sync::mark_cases_delivered(delivered);
    fs::last_write_time(root_, fs::file_time_type::clock::now() - std::chrono::seconds(30));
    ASSERT_EQ(outbox::pending_count(), static_cast<size_t>(kWaiting + kSent));  // the folder known
    // The settings file is not there before the pass: a save shows as the file being there.
    settings::update([](settings::Settings& s) { s.storage_used_bytes.reset(); });
    const fs::path settings_file = config_dir() / "settings.json";
    fs::remove(settings_file);
    int saved_before_item = 0;  // of the items moved into the cache, those that found the file saved
    cases::sync::set_media_moved_hook_for_tests([&] { saved_before_item += fs::exists(settings_file); });
    const size_t requests_before = cloud_.request_count();
    const uint64_t listings = outbox::index::root_listings();

    g_threads_started.store(0);
    g_count_threads.store(true);
    cases::sync::drain_media_outbox();
    g_count_threads.store(false);
    cases::sync::set_media_moved_hook_for_tests({});

    EXPECT_EQ(outbox::pending_count(), static_cast<size_t>(kWaiting));
    EXPECT_LE(outbox::index::root_listings() - listings, 1u);
    EXPECT_LT(g_threads_started.load(), kSent / 3) << "no thread per item";
    std::set<int> ports;
    const auto requests = cloud_.requests();
    for (size_t i = requests_before; i < requests.size(); ++i) ports.insert(requests[i].remote_port);
    EXPECT_EQ(requests.size() - requests_before, static_cast<size_t>(3 * kSent));
    EXPECT_EQ(ports.size(), 1u) << "one connection for the pass";
    EXPECT_EQ(saved_before_item, 0) << "no save of the settings per item";
    const auto saved = settings::read_settings_file(settings_file);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_TRUE(saved->storage_used_bytes);
    EXPECT_EQ(saved->storage_used_bytes, settings::get().storage_used_bytes);
}

// Another window stages a picture while this process moves an uploaded one into the media cache,
// and wakes this one: the folder's time is then the one this process's own change left, which the
// index may take for its own. The pass that the wake leaves for after the running one lists the
// folder and sends the picture, with nothing else to start it.
TEST_F(MediaDrainPass, APictureAnotherWindowStagesDuringOneOfOurChangesGoesWithTheRerun) {
    stage(root_, shot("ours", "case-ours"));
    cases::sync::mark_case_delivered("case-ours", server_id("case-ours"));
    fs::last_write_time(root_, fs::file_time_type::clock::now() - std::chrono::seconds(30));
    ASSERT_EQ(outbox::pending_count(), 1u);  // the folder known
    const fs::path elsewhere = root_.parent_path() / "other-window";
    fs::create_directories(elsewhere);
    bool staged = false;
    cases::sync::set_media_moved_hook_for_tests([&] {
        if (std::exchange(staged, true)) return;
        // The other window's stage: its files sealed elsewhere and renamed in, data first.
        const cases::MediaMeta theirs = shot("theirs", "case-theirs");
        ASSERT_TRUE(cases::media::write_sealed_media(elsewhere / "theirs.png", std::vector<uint8_t>(64, 9)));
        std::ofstream(elsewhere / "theirs.json", std::ios::binary) << cases::MediaMeta::to_json(theirs);
        fs::rename(elsewhere / "theirs.png", root_ / "theirs.png");
        fs::rename(elsewhere / "theirs.json", root_ / "theirs.json");
        // Its case went out, and its wake came.
        cases::sync::mark_case_delivered("case-theirs", server_id("case-theirs"));
        cases::sync::drain_media_outbox();
    });

    cases::sync::drain_media_outbox();
    cases::sync::set_media_moved_hook_for_tests({});
    ASSERT_TRUE(staged);
    ASSERT_TRUE(test_support::wait_until([] { return cases::sync::drain_passes_running() == 0; }));
    EXPECT_EQ(attempted(), (std::vector<std::string>{"ours", "theirs"}));
    EXPECT_TRUE(cases::media_cache::is_cached("theirs"));
    EXPECT_EQ(outbox::pending_count(), 0u);
}

// While the pass waits for the server's answer about one item, the delivered cases change, or an
// item waiting further on is written again: what the pass does with the items after it.
TEST_F(MediaDrainPass, AnItemGoesIfItsCaseIsDeliveredWhenItsTurnComes) {
    struct Case {
        const char* name;
        // Given the items' cases in listing order, what happens while the third item is sent.
        std::function<void(const std::vector<std::string>& cases, const fs::path& root)> meanwhile;
        std::vector<size_t> attempted;  // places in the listing
    };
    const Case table[] = {
        {"two more cases delivered, one listed before the item reached and one after",
         [](const std::vector<std::string>& c, const fs::path&) {
             cases::sync::mark_cases_delivered({{c[1], server_id(c[1])}, {c[3], server_id(c[3])}});
         },
         {0, 2, 3, 4}},
        {"a case forgotten", [](const std::vector<std::string>& c, const fs::path&) { cases::sync::forget_delivered_case(c[4]); },
         {0, 2}},
        {"an item written again for a case not delivered",
         [](const std::vector<std::string>& c, const fs::path& root) {
             const fs::path meta = root / fmt::format("item-{}.json", c[4].substr(c[4].find('-') + 1));
             auto item = outbox::read_item(meta);
             ASSERT_TRUE(item);
             item->meta.case_client_uuid = "case-elsewhere";
             ASSERT_TRUE(cases::write_atomic(meta, cases::MediaMeta::to_json(item->meta)));
         },
         {0, 2}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        // The folder emptied behind the outbox's back, as a writer of this process tells the index.
        fs::remove_all(root_);
        outbox::index::note_write();
        root_ = *outbox::dir();
        for (int i = 0; i < 6; ++i) stage(root_, shot(fmt::format("item-{}", i), fmt::format("case-{}", i)));
        std::vector<std::string> cases;
        const auto items = outbox::read_all(root_);
        ASSERT_TRUE(items);
        for (const auto& item : *items) cases.push_back(item.meta.case_client_uuid);
        ASSERT_EQ(cases.size(), 6u);
        for (const std::string& id : cases) cases::sync::forget_delivered_case(id);
        // The cases not delivered yet are on their way: the case drain has them in flight.
        std::vector<cases::sync::CaseUploadMarkInProcess> in_flight;
        for (const std::string& id : cases) in_flight.push_back(cases::sync::mark_case_upload(id));
        cases::sync::mark_cases_delivered(
            {{cases[0], server_id(cases[0])}, {cases[2], server_id(cases[2])}, {cases[4], server_id(cases[4])}});
        const size_t before = attempted().size();
        // The third item's answer is held until the change is made; the server refuses that item,
        // and the pass goes on with the next.
        cloud_.script("POST", fmt::format("/cases/{}/media/presign", server_id(cases[2])),
                      Reply{.status = 409, .body = R"({"error":"conflict"})", .hold = [&] { c.meanwhile(cases, root_); }});

        cases::sync::drain_media_outbox();
        std::vector<std::string> expected;
        for (size_t place : c.attempted) expected.push_back("item-" + cases[place].substr(cases[place].find('-') + 1));
        std::vector<std::string> tried = attempted();
        tried.erase(tried.begin(), tried.begin() + static_cast<std::ptrdiff_t>(std::min(before, tried.size())));
        EXPECT_EQ(tried, expected);
    }
}

// A picture whose upload ends while the delete drain waits for the cloud's answer to the deletion
// of another case is filed at once: a deletion under way holds no upload back.
TEST_F(MediaDrainPass, AnUploadIsFiledWhileADeletionOfAnotherCaseWaitsForItsAnswer) {
    install(true, true, 2 * test_support::kPatience);  // the held deletion is not given up
    ASSERT_TRUE(cases::sync::write_tombstone({cases::sync::CaseTombstone{"case-deleted", "srv-case-deleted"}}));
    test_support::HeldReply deletion(Reply{.status = 204});
    cloud_.script("DELETE", "/cases/srv-case-deleted", deletion.reply());
    std::jthread deleting([] { cases::sync::drain_delete_outbox(); });
    ASSERT_TRUE(test_support::wait_until([&] { return deletion.held(); }));

    cases::sync::mark_case_delivered("case-sent", server_id("case-sent"));
    stage(root_, shot("picture-sent", "case-sent"));
    std::jthread sending([] { cases::sync::drain_media_outbox(); });
    EXPECT_TRUE(test_support::wait_until(
        [] { return cases::media_cache::is_cached("picture-sent") && outbox::pending_count() == 0; }))
        << "the upload waited for the deletion's answer before it was filed";
    EXPECT_TRUE(deletion.held());
    deletion.release();
}

}  // namespace
