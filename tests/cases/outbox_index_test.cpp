// Questions about one case or one media id of the media outbox read what concerns that case or
// that id, not every meta file of the folder, however much else waits there; and the answers
// follow what other writers (another window of the program) put into the folder or take out of
// it after the folder was first read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cases/media/media_side_install.hpp"
#include "cases/media/outbox.hpp"
#include "cases/media/outbox_index.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cloud_fixture.hpp"
#include "failing_open.hpp"

namespace {

namespace fs = std::filesystem;
namespace outbox = cases::media_outbox;

constexpr int kCases = 20;
constexpr int kItemsPerCase = 3;

cases::MediaMeta meta(const std::string& id, const std::string& case_id) {
    return {id, case_id, "cap-" + case_id, "screenshot", "image/png", std::nullopt};
}

class OutboxIndex : public cases_test::CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        root_ = *outbox::dir();
        for (int c = 0; c < kCases; ++c) {
            for (int i = 0; i < kItemsPerCase; ++i) write_item(root_, meta(fmt::format("m-{}-{}", c, i), fmt::format("case-{}", c)));
        }
        // A screenshot with its background, published together as the capture save does.
        const fs::path staging = root_ / ".pair-staging-shot.back";
        fs::create_directories(staging);
        write_item(staging, meta("shot", "case-p"));
        write_item(staging, meta("back", "case-p"));
        fs::rename(staging, root_ / "pair-shot.back");
    }

    // What another process of the program does: files put in place by a rename, data first,
    // with nothing in this process told. (The data file's bytes are not read here.)
    static void write_item(const fs::path& folder, const cases::MediaMeta& m) {
        auto put = [&](const std::string& name, std::string_view text) {
            const fs::path temp = folder / (name + ".tmp");
            std::ofstream(temp, std::ios::binary) << text;
            fs::rename(temp, folder / name);
        };
        put(m.media_client_uuid + ".png", "sealed");
        put(m.media_client_uuid + ".json", cases::MediaMeta::to_json(m));
    }

    // The folders' last change long past, so that their times tell every later change.
    void settle() {
        const auto past = fs::file_time_type::clock::now() - std::chrono::seconds(30);
        fs::last_write_time(root_, past);
        for (const auto& e : fs::directory_iterator(root_)) {
            if (e.is_directory()) fs::last_write_time(e.path(), past);
        }
    }

    struct Cost {
        uint64_t reads = 0;
        uint64_t listings = 0;
    };
    template <class F>
    Cost cost_of(F&& ask) {
        const uint64_t reads = outbox::meta_files_read_on_this_thread();
        const uint64_t listings = outbox::pair_folder_listings();
        ask();
        return {outbox::meta_files_read_on_this_thread() - reads, outbox::pair_folder_listings() - listings};
    }

    fs::path root_;
};

TEST_F(OutboxIndex, AQuestionAboutOneCaseReadsNoMetaFileOnceTheFolderIsKnown) {
    settle();
    (void)outbox::has_media_for("case-0");  // the folder read once
    const struct {
        const char* case_id;
        bool waiting;
    } rows[] = {{"case-0", true}, {"case-19", true}, {"case-p", true}, {"case-none", false}, {"", false}};
    for (int round = 0; round < 3; ++round) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.case_id);
            bool answer = false;
            const Cost cost = cost_of([&] { answer = outbox::has_media_for(row.case_id); });
            EXPECT_EQ(answer, row.waiting);
            EXPECT_EQ(cost.reads, 0u) << "no meta file of the folder read again";
            EXPECT_EQ(cost.listings, 0u) << "an unchanged folder is not listed again";
        }
    }
}

// The count of what waits to be sent, which every drain pass that sends starts (and so every
// open of a diagnostic the cloud knows), and the media drain's count of what remains, which it
// takes after every upload, come from what the process knows of the folder.
TEST_F(OutboxIndex, TheCountOfWaitingWorkReadsNoMetaFileOnceTheFolderIsKnown) {
    struct SideBack {
        std::shared_ptr<const cases::sync::MediaSide> side = cases::sync::media_side();
        ~SideBack() { cases::sync::set_media_side(*side); }
    } side_back;
    cases::media::install_media_side();
    settle();
    std::vector<std::string> expected{"case-p"};
    for (int c = 0; c < kCases; ++c) expected.push_back(fmt::format("case-{}", c));
    std::ranges::sort(expected);
    auto with_media = [] {
        const auto set = outbox::cases_with_media();
        std::vector<std::string> ids(set->begin(), set->end());
        std::ranges::sort(ids);
        return ids;
    };
    EXPECT_EQ(with_media(), expected);
    Cost cost = cost_of([&] { EXPECT_EQ(cases::sync::scan_outboxes(), expected.size()); });
    EXPECT_EQ(cost.reads, 0u);
    EXPECT_EQ(cost.listings, 0u);
    // The media drain's count of what remains, after every upload.
    cost = cost_of([&] { EXPECT_EQ(outbox::pending_count(), static_cast<size_t>(kCases * kItemsPerCase + 2)); });
    EXPECT_EQ(cost.reads, 0u);

    // A case whose items all left, and one whose only item lost its data file, no longer count.
    for (int i = 0; i < kItemsPerCase; ++i) fs::remove(root_ / fmt::format("m-3-{}.png", i));
    fs::remove(root_ / "pair-shot.back" / "shot.png");
    fs::remove(root_ / "pair-shot.back" / "back.png");
    std::erase(expected, "case-3");
    std::erase(expected, "case-p");
    EXPECT_EQ(with_media(), expected);
    EXPECT_EQ(outbox::pending_count(), static_cast<size_t>((kCases - 1) * kItemsPerCase));
}

// Every drain pass that sends starts a count of waiting work, the media drain asks what waits
// after every upload, and the frame asks its view of the waiting media ids every frame: with
// thousands of items waiting, none of these may go through them all again while the folder stays
// as it was. The count of items and the view of the media ids go through none of them (the view is
// kept in step with the items as they come and go); the set of waiting cases handed out is built
// once for each change, and the answers follow it.
TEST_F(OutboxIndex, QuestionsAboutTheWholeFolderGoThroughItsItemsOncePerChange) {
    struct SideBack {
        std::shared_ptr<const cases::sync::MediaSide> side = cases::sync::media_side();
        ~SideBack() { cases::sync::set_media_side(*side); }
    } side_back;
    cases::media::install_media_side();
    settle();
    const struct {
        const char* what;
        std::function<void()> ask;
    } questions[] = {
        {"count of waiting work", [] { (void)cases::sync::scan_outboxes(); }},
        {"items waiting", [] { (void)outbox::pending_count(); }},
        {"cases with media", [] { (void)outbox::cases_with_media(); }},
        {"media ids waiting", [] { (void)outbox::index::media_id_view()->contains("m-1-1"); }},
    };
    // How many times all the questions together go through the waiting items.
    auto walks_of_all = [&] {
        const uint64_t walks = outbox::index::item_walks_on_this_thread();
        for (const auto& q : questions) q.ask();
        return outbox::index::item_walks_on_this_thread() - walks;
    };
    EXPECT_EQ(walks_of_all(), 1u);  // the folder read, and the cases' set built once
    for (int round = 0; round < 3; ++round) EXPECT_EQ(walks_of_all(), 0u);

    // Another process's drain takes an item out of the pair folder, which changes that folder's
    // time only: the next question sees it.
    fs::remove(root_ / "pair-shot.back" / "shot.png");
    const uint64_t walks = outbox::index::item_walks_on_this_thread();
    EXPECT_EQ(outbox::pending_count(), static_cast<size_t>(kCases * kItemsPerCase + 1));
    EXPECT_EQ(outbox::index::item_walks_on_this_thread(), walks);
    EXPECT_FALSE(outbox::index::media_id_view()->contains("shot"));
    EXPECT_EQ(walks_of_all(), 1u) << "the cases' set built again";
    EXPECT_EQ(walks_of_all(), 0u);

    // It stages an item at the top level.
    write_item(root_, meta("late", "case-late"));
    settle();
    EXPECT_TRUE(outbox::cases_with_media()->contains("case-late"));
    EXPECT_TRUE(outbox::index::media_id_view()->contains("late"));
    EXPECT_EQ(cases::sync::scan_outboxes(), static_cast<uint32_t>(kCases + 2));
    EXPECT_EQ(walks_of_all(), 0u);
}

// The frame's view of the waiting media ids follows this process's own stages and removals as
// they are made, one after another as a drain makes them, with the folder's other items waiting:
// nothing lists the folder or builds the whole set of ids again for it.
TEST_F(OutboxIndex, TheFramesViewOfWaitingMediaFollowsEachChangeAsItIsMade) {
    settle();
    ASSERT_TRUE(test_support::wait_until([] { return outbox::published_pending_ids() != nullptr; }));
    auto view = outbox::published_pending_ids();
    EXPECT_TRUE(view->contains("m-1-1"));
    EXPECT_TRUE(view->contains("back"));
    EXPECT_FALSE(view->contains("ours-0"));
    const uint64_t listings = outbox::index::root_listings();
    for (int i = 0; i < 10; ++i) {
        const std::string id = fmt::format("ours-{}", i);
        ASSERT_TRUE(outbox::stage(root_, meta(id, "case-ours"), std::vector<uint8_t>(8, 1)));
        EXPECT_TRUE(outbox::published_pending_ids()->contains(id)) << "staged";
        const fs::path meta_path = root_ / (id + ".json");
        outbox::remove_item(meta_path, outbox::sibling(meta_path, "png"));
        EXPECT_FALSE(outbox::published_pending_ids()->contains(id)) << "removed";
    }
    fs::remove(root_ / "pair-shot.back" / "back.png");  // another window's removal
    ASSERT_EQ(outbox::pending_count(), static_cast<size_t>(kCases * kItemsPerCase + 1));
    EXPECT_FALSE(outbox::published_pending_ids()->contains("back"));
    EXPECT_TRUE(outbox::published_pending_ids()->contains("m-1-1"));
    EXPECT_EQ(outbox::index::root_listings(), listings);
}

TEST_F(OutboxIndex, AnswersFollowWhatOtherWritersAddAndRemove) {
    settle();
    ASSERT_FALSE(outbox::has_media_for("case-new"));

    // Another window stages an item: only the new meta file is read.
    write_item(root_, meta("new", "case-new"));
    Cost cost = cost_of([&] { EXPECT_TRUE(outbox::has_media_for("case-new")); });
    EXPECT_EQ(cost.reads, 1u);

    // It publishes a pair folder of another case.
    const fs::path staging = root_ / ".pair-staging-s2.b2";
    fs::create_directories(staging);
    write_item(staging, meta("s2", "case-pair"));
    write_item(staging, meta("b2", "case-pair"));
    fs::rename(staging, root_ / "pair-s2.b2");
    cost = cost_of([&] { EXPECT_TRUE(outbox::has_media_for("case-pair")); });
    EXPECT_EQ(cost.reads, 2u);

    // Its drain uploads both items of a pair: the data file goes first, then the rest, and the
    // folder with its last item. The outbox folder's own time is back to what it was.
    settle();
    ASSERT_TRUE(outbox::has_media_for("case-p"));
    fs::remove(root_ / "pair-shot.back" / "shot.png");
    EXPECT_TRUE(outbox::has_media_for("case-p")) << "the background still waits";
    fs::remove(root_ / "pair-shot.back" / "back.png");
    fs::remove(root_ / "pair-shot.back" / "back.json");
    settle();
    EXPECT_FALSE(outbox::has_media_for("case-p"));

    // A top-level item taken out by this process, and one whose data file another moved away.
    for (int i = 0; i < kItemsPerCase; ++i) {
        const fs::path m = root_ / fmt::format("m-0-{}.json", i);
        outbox::remove_item(m, outbox::sibling(m, "png"));
    }
    EXPECT_FALSE(outbox::has_media_for("case-0"));
    fs::remove(root_ / "new.png");
    EXPECT_FALSE(outbox::has_media_for("case-new"));
    EXPECT_TRUE(outbox::has_media_for("case-1")) << "the others stay";
}

// A drain takes items out one after another and a save stages one now and then: these changes
// of this process are followed where they are made, so the folder is not listed again after each
// (with thousands waiting, each listing costs what the whole folder costs) and the count of what
// waits, which the drain asks after every upload, goes through nothing.
TEST_F(OutboxIndex, ChangesOfThisProcessAreFollowedWithoutListingTheFolder) {
    settle();
    size_t waiting = kCases * kItemsPerCase + 2;
    ASSERT_EQ(outbox::pending_count(), waiting);
    const uint64_t listings = outbox::index::root_listings();
    const uint64_t walks = outbox::index::item_walks_on_this_thread();
    auto remove = [](const fs::path& meta_path) { outbox::remove_item(meta_path, outbox::sibling(meta_path, "png")); };
    for (int i = 0; i < kItemsPerCase; ++i) {
        remove(root_ / fmt::format("m-0-{}.json", i));
        EXPECT_EQ(outbox::pending_count(), --waiting);
    }
    ASSERT_TRUE(outbox::stage(root_, meta("own", "case-own"), std::vector<uint8_t>(8, 1)));
    EXPECT_EQ(outbox::pending_count(), ++waiting);
    // Both items of the pair, the folder going with the second.
    for (const char* id : {"shot", "back"}) {
        remove(root_ / "pair-shot.back" / fmt::format("{}.json", id));
        EXPECT_EQ(outbox::pending_count(), --waiting);
    }
    ASSERT_FALSE(fs::exists(root_ / "pair-shot.back"));
    EXPECT_EQ(outbox::index::root_listings(), listings);
    EXPECT_EQ(outbox::index::item_walks_on_this_thread(), walks);

    const struct {
        const char* case_id;
        bool waiting;
    } rows[] = {{"case-0", false}, {"case-1", true}, {"case-own", true}, {"case-p", false}};
    const auto with_media = outbox::cases_with_media();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.case_id);
        EXPECT_EQ(outbox::has_media_for(row.case_id), row.waiting);
        EXPECT_EQ(with_media->contains(row.case_id), row.waiting);
    }
    EXPECT_EQ(outbox::index::root_listings(), listings);
}

// Another window's change made in the same moment as one of this process's leaves the folder's
// time as this process's change left it, which the index took for its own: the folder is listed
// again once it has been quiet for a moment, and the other change is seen then.
TEST_F(OutboxIndex, AnotherWritersChangeAlongsideOneOfOursIsSeenOnceTheFolderIsQuiet) {
    settle();
    ASSERT_FALSE(outbox::has_media_for("case-late"));
    {
        outbox::index::OwnChange change(root_);
        const fs::path m = root_ / "m-1-0.json";
        outbox::remove_item(m, outbox::sibling(m, "png"));
        write_item(root_, meta("late", "case-late"));
    }
    EXPECT_TRUE(test_support::wait_until([] { return outbox::has_media_for("case-late"); }, test_support::kPatience,
                                         std::chrono::milliseconds(10)));
    EXPECT_EQ(outbox::pending_count(), static_cast<size_t>(kCases * kItemsPerCase + 2));
}

// A meta file whose read failed once for a reason that passes is read again at a later question,
// so its item is sent once the reason has passed; one that holds no record is not read again at
// every question while it stays as it is.
TEST_F(OutboxIndex, AMetaFileThatCouldNotBeReadIsReadAgainLater) {
    settle();
    const size_t waiting = kCases * kItemsPerCase + 2;
    ASSERT_EQ(outbox::pending_count(), waiting);
    for (const int err : {EMFILE, EIO}) {
        SCOPED_TRACE(std::strerror(err));
        const std::string id = fmt::format("flaky-{}", err);
        write_item(root_, meta(id, "case-" + id));
        cases_test::fail_next_opens(fmt::format("/{}.json", id), err);
        EXPECT_FALSE(outbox::has_media_for("case-" + id));
        ASSERT_EQ(cases_test::open_failures_left(), 0) << "the meta file was opened";
        EXPECT_TRUE(outbox::has_media_for("case-" + id));
        EXPECT_TRUE(outbox::cases_with_media()->contains("case-" + id));
    }
    EXPECT_EQ(outbox::pending_count(), waiting + 2);

    write_item(root_, meta("broken", "case-broken"));
    std::ofstream(root_ / "broken.json.tmp", std::ios::binary) << "{\"media_client_uuid\":";
    fs::rename(root_ / "broken.json.tmp", root_ / "broken.json");
    EXPECT_FALSE(outbox::has_media_for("case-broken"));
    const Cost cost = cost_of([] { EXPECT_FALSE(outbox::has_media_for("case-broken")); });
    EXPECT_EQ(cost.reads, 0u);
}

// File times are coarse: a change made in the same tick as the folder's last one may leave its
// time as it was. A folder whose time was that recent when it was listed is listed again. Here
// the file system keeps times to the second, as some do, and the folder changed in this one.
TEST_F(OutboxIndex, AFolderChangedTooRecentlyToTellIsListedAgain) {
    const auto recent = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now());
    fs::last_write_time(root_, recent);
    ASSERT_FALSE(outbox::has_media_for("case-late"));
    write_item(root_, meta("late", "case-late"));
    fs::last_write_time(root_, recent);
    EXPECT_TRUE(outbox::has_media_for("case-late"));
}

// A time kept to a fraction of a second comes from a clock whose tick is a few milliseconds: a
// folder that changed a moment ago, but longer ago than that, is not listed again at every
// question (while a drain keeps taking items out, it would be listed at almost every one).
TEST_F(OutboxIndex, AFolderWithFineTimesIsListedOnceItsChangeIsAMomentOld) {
    auto moment_ago = fs::file_time_type::clock::now() - std::chrono::milliseconds(500);
    if (moment_ago == std::chrono::floor<std::chrono::seconds>(moment_ago)) moment_ago -= std::chrono::nanoseconds(1);
    fs::last_write_time(root_, moment_ago);
    ASSERT_TRUE(outbox::has_media_for("case-1"));  // listed
    const uint64_t listings = outbox::index::root_listings();
    for (const char* case_id : {"case-1", "case-p", "case-none"}) (void)outbox::has_media_for(case_id);
    EXPECT_EQ(outbox::index::root_listings(), listings);
}

// A writer of this process that stages straight into a published pair folder, which changes
// that folder's time and not the outbox folder's.
TEST_F(OutboxIndex, AnItemStagedIntoAPairFolderCounts) {
    settle();
    ASSERT_FALSE(outbox::has_media_for("case-q"));
    ASSERT_TRUE(outbox::stage(root_ / "pair-shot.back", meta("q", "case-q"), std::vector<uint8_t>(8, 1)));
    EXPECT_TRUE(outbox::has_media_for("case-q"));
}

// A look-up of a media id the folder does not hold costs what one that finds its item costs:
// the meta file of its stem is tried, and the pair folders' names come from the listing the
// process already has.
TEST_F(OutboxIndex, ALookUpThatFindsNothingDoesNotListTheFolder) {
    settle();
    (void)outbox::find_pending_media("missing");  // the folder listed once
    const struct {
        const char* id;
        const char* case_id;
        bool found;
    } rows[] = {
        {"m-1-1", "case-1", true}, {"back", "case-p", true},   {"shot", "case-p", true},
        {"missing", "case-1", false}, {"m-1-1", "case-2", false}, {"back", "case-1", false},
    };
    for (int round = 0; round < 3; ++round) {
        for (const auto& row : rows) {
            SCOPED_TRACE(fmt::format("{} for {}", row.id, row.case_id));
            Cost cost = cost_of([&] { EXPECT_EQ(outbox::find_pending_media(row.id, row.case_id).has_value(), row.found); });
            EXPECT_EQ(cost.listings, 0u);
            EXPECT_LE(cost.reads, 2u) << "its own meta files only";
            cost = cost_of([&] { EXPECT_EQ(outbox::find_pending_media(row.id).has_value(), row.found || row.id != std::string("missing")); });
            EXPECT_EQ(cost.listings, 0u);
        }
    }
    // A pair folder published since is found.
    const fs::path staging = root_ / ".pair-staging-s3.b3";
    fs::create_directories(staging);
    write_item(staging, meta("s3", "case-3"));
    write_item(staging, meta("b3", "case-3"));
    fs::rename(staging, root_ / "pair-s3.b3");
    EXPECT_TRUE(outbox::find_pending_media("b3", "case-3"));
}

}  // namespace
