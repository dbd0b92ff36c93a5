// The start-up housekeeping: queued work of a key that is gone is emptied on a first start and
// kept aside when case data existed; the delete outbox, the delivered map and the media back-off
// are never touched; a loaded key touches nothing.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cases/media/cache.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/housekeeping.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;

void fill(const fs::path& config) {
    fs::create_directories(config / cases::sync::kUnansweredDir);
    cases_test::write_bytes(config / cases::sync::kUnansweredDir / "a.json", cases_test::bytes_of("x"));
    for (const char* d : cases::sync::kKeyBoundFolders) {
        fs::create_directories(config / d / "sub");
        cases_test::write_bytes(config / d / "a.json", cases_test::bytes_of("x"));
    }
    fs::create_directories(config / "cases-delete-outbox");
    cases_test::write_bytes(config / "cases-delete-outbox" / "v-1.json", cases_test::bytes_of("x"));
    cases_test::write_bytes(config / "cases-delivered.json", cases_test::bytes_of("{}"));
    cases_test::write_bytes(config / "cases-media-backoff", cases_test::bytes_of("1"));
}

size_t entries(const fs::path& dir) { return std::distance(fs::directory_iterator(dir), {}); }

TEST(StartupHousekeeping, WhatANewKeyDoesToQueuedWork) {
    int sweeps = 0;
    cases::sync::set_media_side({.cache_housekeeping = [&] { ++sweeps; }});
    struct Case {
        const char* name;
        cases::crypto::DataKeyState state;
        bool existing;
    };
    for (const Case c : {Case{"loaded", cases::crypto::DataKeyState::Loaded, false},
                         Case{"first start", cases::crypto::DataKeyState::Created, false},
                         Case{"key lost", cases::crypto::DataKeyState::Created, true}}) {
        SCOPED_TRACE(c.name);
        cases_test::TempDir dir;
        const fs::path config = dir.path();
        fill(config);
        cases::crypto::CaseDataKey key;
        key.state = c.state;
        key.existing_data_found = c.existing;
        cases::sync::startup_housekeeping(key, config);
        for (const char* d : cases::sync::kKeyBoundFolders) {
            SCOPED_TRACE(d);
            const bool loaded = c.state == cases::crypto::DataKeyState::Loaded;
            // Under the key loaded now the start's sweep drops a record of an unanswered upload
            // that does not open (a test of its own); the other folders keep what they hold.
            if (loaded && std::string_view(d) == cases::sync::kUnansweredDir) continue;
            if (loaded) EXPECT_EQ(entries(config / d), 2u);
            else if (!c.existing) EXPECT_EQ(entries(config / d), 0u);
            else EXPECT_FALSE(fs::exists(config / d));
        }
        // A record of an upload without an answer sealed under the earlier key goes with it.
        if (c.state != cases::crypto::DataKeyState::Loaded) {
            EXPECT_FALSE(fs::exists(config / cases::sync::kUnansweredDir / "a.json"));
        }
        if (c.existing) {
            size_t aside = 0;
            for (const auto& e : fs::directory_iterator(config)) {
                aside += e.path().filename().string().find(".unreadable-") != std::string::npos &&
                         fs::exists(e.path() / "a.json");
            }
            EXPECT_EQ(aside, std::size(cases::sync::kKeyBoundFolders));
        }
        EXPECT_EQ(entries(config / "cases-delete-outbox"), 1u);
        EXPECT_TRUE(fs::exists(config / "cases-delivered.json"));
        EXPECT_TRUE(fs::exists(config / "cases-media-backoff"));
    }
    EXPECT_EQ(sweeps, 3);
    cases::sync::set_media_side({});
}

// What interrupted writes leave in the media outbox goes at start: temporaries of writers that
// no longer run (at the top and in pair folders) and pair staging folders 600 s old or older.
// Items, a running writer's temporary, young or future-dated staging folders and published
// pairs stay.
TEST(StartupHousekeeping, InterruptedWritesInTheMediaOutboxAreSwept) {
    cases::sync::set_media_side({.cache_housekeeping = [] {}});
    cases_test::TempDir dir;
    const fs::path config = dir.path();
    const fs::path outbox = config / "cases-media-outbox";
    // pid_max never reaches this value, so no process owns it.
    const std::string dead = ".2147483646.4.tmp";
    const std::string alive = "." + std::to_string(::getpid()) + ".9.tmp";
    const auto now = fs::file_time_type::clock::now();
    struct Entry {
        fs::path path;
        bool folder;
        std::optional<std::chrono::seconds> age;  // staging folders: how old
        bool stays;
    };
    const Entry entries[] = {
        {outbox / "m1.mp4", false, {}, true},
        {outbox / "m1.json", false, {}, true},
        {outbox / ("m1.mp4" + dead), false, {}, false},
        {outbox / ("m1.json" + dead), false, {}, false},
        {outbox / ("m1.mp4" + alive), false, {}, true},
        {outbox / "notes.tmp", false, {}, true},
        {outbox / "pair-a.b", true, {}, true},
        {outbox / "pair-a.b" / ("a.strike" + dead), false, {}, false},
        {outbox / ".pair-staging-old", true, std::chrono::seconds(600), false},
        {outbox / ".pair-staging-young", true, std::chrono::seconds(590), true},
        {outbox / ".pair-staging-future", true, std::chrono::seconds(-3600), true},
    };
    fs::create_directories(outbox);
    for (const Entry& e : entries) {
        if (e.folder) fs::create_directories(e.path);
        else cases_test::write_bytes(e.path, cases_test::bytes_of("x"));
    }
    for (const Entry& e : entries) {
        if (!e.age) continue;
        cases_test::write_bytes(e.path / "a.png", cases_test::bytes_of("x"));
        fs::last_write_time(e.path, now - *e.age);
    }

    cases::crypto::CaseDataKey key;
    key.state = cases::crypto::DataKeyState::Loaded;
    cases::sync::startup_housekeeping(key, config);
    for (const Entry& e : entries) EXPECT_EQ(fs::exists(e.path), e.stays) << e.path;
    cases::sync::set_media_side({});
}

// A killed record write leaves its temporary beside the record for good: every start removes
// those of writers that no longer run from the case, vehicle, problem and delete outboxes and
// beside the delivered-cases map. Records, and a running writer's temporary, stay.
TEST(StartupHousekeeping, InterruptedRecordWritesAreSwept) {
    cases::sync::set_media_side({.cache_housekeeping = [] {}});
    cases_test::TempDir dir;
    const fs::path config = dir.path();
    // pid_max never reaches this value, so no process owns it.
    const std::string dead = ".2147483646.3.tmp";
    const std::string alive = "." + std::to_string(::getpid()) + ".7.tmp";
    std::vector<std::pair<fs::path, bool>> files;  // the file, whether it stays
    for (const char* folder : {"cases-outbox", "cases-vehicle-outbox", "cases-problem-outbox", "cases-delete-outbox"}) {
        fs::create_directories(config / folder);
        files.push_back({config / folder / "a.json", true});
        files.push_back({config / folder / ("a.json" + dead), false});
        files.push_back({config / folder / ("b.json" + dead), false});  // no record beside it
        files.push_back({config / folder / ("a.json" + alive), true});
    }
    files.push_back({config / "cases-delivered.json", true});
    files.push_back({config / ("cases-delivered.json" + dead), false});
    files.push_back({config / ("cases-delivered.json" + alive), true});
    for (const auto& [path, stays] : files) cases_test::write_bytes(path, cases_test::bytes_of("x"));

    cases::crypto::CaseDataKey key;
    key.state = cases::crypto::DataKeyState::Loaded;
    cases::sync::startup_housekeeping(key, config);
    for (const auto& [path, stays] : files) EXPECT_EQ(fs::exists(path), stays) << path;
    cases::sync::set_media_side({});
}

// A process killed while it writes into the media cache leaves its temporaries there: those of
// single record writes and the meta files of a bulk write (an import's media moves). Every start
// removes those of processes that no longer run; a running process's (another window in the
// middle of its moves) and the cache's files stay.
TEST(StartupHousekeeping, InterruptedMediaCacheWritesAreSwept) {
    cases::sync::set_media_side({.cache_housekeeping = [] {}});
    cases_test::TempDir dir;
    const fs::path config = dir.path();
    const fs::path cache = config / cases::media_cache::kDirName;
    fs::create_directories(cache);
    // pid_max never reaches this value, so no process owns it.
    constexpr long kDead = 2147483646;
    const std::vector<std::pair<fs::path, bool>> files = {  // the file, whether it stays
        {cache / "a.png", true},
        {cache / "a.json", true},
        {cache / ("a.json." + std::to_string(kDead) + ".3.tmp"), false},
        {cache / ("a.json." + std::to_string(::getpid()) + ".7.tmp"), true},
        {cases::media_cache::bulk_temporary(cache / "a.json", kDead), false},
        {cases::media_cache::bulk_temporary(cache / "b.json", kDead), false},  // no record beside it
        {cases::media_cache::bulk_temporary(cache / "c.json", ::getpid()), true},
        {cache / "d.json.x.bulk.tmp", true},  // no process id
    };
    for (const auto& [path, stays] : files) cases_test::write_bytes(path, cases_test::bytes_of("x"));

    cases::crypto::CaseDataKey key;
    key.state = cases::crypto::DataKeyState::Loaded;
    cases::sync::startup_housekeeping(key, config);
    for (const auto& [path, stays] : files) EXPECT_EQ(fs::exists(path), stays) << path;
    cases::sync::set_media_side({});
}

// The acknowledgements a killed drain left in the journal go into the delivered-cases map,
// which older versions of the program read alone.
TEST(StartupHousekeeping, ADeliveredJournalIsFoldedIntoTheMap) {
    cases::sync::set_media_side({.cache_housekeeping = [] {}});
    cases_test::TempDir dir;
    const fs::path config = dir.path();
    cases_test::write_bytes(config / cases::sync::kDeliveredFile, cases_test::bytes_of(R"({"a":"1"})"));
    cases_test::write_bytes(config / cases::sync::kDeliveredJournal, cases_test::bytes_of("[\"b\",\"2\"]\n[\"c\""));
    cases::crypto::CaseDataKey key;
    key.state = cases::crypto::DataKeyState::Loaded;
    cases::sync::startup_housekeeping(key, config);
    EXPECT_EQ(cases::sync::read_json_map(config / cases::sync::kDeliveredFile),
              (cases::sync::DeliveredMap{{"a", "1"}, {"b", "2"}}));
    EXPECT_FALSE(fs::exists(config / cases::sync::kDeliveredJournal));
    cases::sync::set_media_side({});
}

}  // namespace
