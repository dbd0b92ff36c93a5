#include "settings/settings_file.hpp"

#include <chrono>
#include <future>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/settings_json.hpp"
#include "settings/store.hpp"
#include "settings/store_operations.hpp"
#include "support/deadline.hpp"
#include "support/env_guard.hpp"
#include "support/flock_wait.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace settings;

// Points the configuration folder at a fresh temporary folder and resets the process-wide
// store to its defaults.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.path().empty());
        env_.set("XDG_CONFIG_HOME", (root_ / "xdg").string());
        update([](Settings& s) { s = Settings::defaults(); });
        load_settings();  // no file yet: forgets a file an earlier test left unread
    }

    fs::path dir() const { return root_ / "xdg" / "Quorvalen" / "config"; }
    fs::path file() const { return dir() / "settings.json"; }

    std::string file_text() const {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void write_file(const std::string& text) const {
        fs::create_directories(dir());
        std::ofstream(file(), std::ios::binary) << text;
    }
    // Another window's save: a whole new file renamed over this one.
    void saved_elsewhere(const std::string& text) const {
        fs::create_directories(dir());
        const fs::path tmp = dir() / "settings.json.other";
        std::ofstream(tmp, std::ios::binary) << text;
        fs::rename(tmp, file());
    }
    // The file as it stands: a save that writes renames a new file over it.
    std::pair<ino_t, off_t> identity() const {
        struct stat st {};
        EXPECT_EQ(::lstat(file().c_str(), &st), 0);
        return {st.st_ino, st.st_size};
    }
    static mode_t mode_of(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    }

    test_support::TempDir root_;
    test_support::EnvGuard env_;
};

TEST_F(SettingsFileTest, ConfigDirFollowsTheEnvironment) {
    EXPECT_EQ(config_dir(), dir());
    env_.set("XDG_CONFIG_HOME", "relative/path");  // not absolute: ignored
    env_.set("HOME", "/home/someone");
    EXPECT_EQ(config_dir(), fs::path("/home/someone/.config/Quorvalen/config"));
    env_.set("HOME", std::nullopt);
    EXPECT_EQ(config_dir(), std::nullopt);
}

TEST_F(SettingsFileTest, FirstSaveCreatesPrivateFolderAndFile) {
    ASSERT_FALSE(fs::exists(dir()));
    load_settings();  // no file: stays at the defaults
    EXPECT_EQ(get(), Settings::defaults());

    update([](Settings& s) { s.user_name = "Jos\xC3\xA9"; });
    save_settings();
    ASSERT_TRUE(fs::exists(file()));
    EXPECT_EQ(file_text(), write_settings_json(get()));
    EXPECT_EQ(mode_of(dir()), 0700u);
    EXPECT_EQ(mode_of(root_ / "xdg" / "Quorvalen"), 0700u);
    EXPECT_EQ(mode_of(file()), 0600u);
    EXPECT_FALSE(fs::exists(dir() / "settings.json.tmp"));
}

TEST_F(SettingsFileTest, SaveThenLoadRestoresTheRecord) {
    update([](Settings& s) {
        s.user_name = "\xE5\xB1\xB1\xE7\x94\xB0";
        s.transducer_type.reset();
        s.case_storage_mode.reset();
        s.last_update_check = util::UtcDateTime{1700000000, 5000};
    });
    const Settings saved = get();
    save_settings();
    update([](Settings& s) { s = Settings::defaults(); });
    load_settings();
    EXPECT_EQ(get(), saved);
}

// The save writes over the file rejected and says that no field holds a choice: the values are
// what this run had when it found the file unusable.
TEST_F(SettingsFileTest, RejectedFileLeavesTheStoreAndIsOverwrittenByTheNextSave) {
    update([](Settings& s) { s.locale = "it"; });
    std::string text = write_settings_json(Settings::defaults());
    const std::string key = "\n  \"logo_position_x\": 300,";
    text.erase(text.find(key), key.size());
    text = std::string(text).replace(text.find("\"en\""), 4, "\"es\"");
    write_file(text);

    load_settings();
    EXPECT_EQ(get().locale, "it");  // nothing of the file was taken
    EXPECT_EQ(get().logo_position_x, 300);

    save_settings();
    EXPECT_EQ(file_text(), write_settings_json(get(), all_field_keys()));
}

TEST_F(SettingsFileTest, UnknownKeysAreGoneAfterTheNextSave) {
    std::string text = write_settings_json(Settings::defaults());
    text.replace(text.find("{\n"), 2, "{\n  \"old_key\": [1, 2],\n");
    write_file(text);
    load_settings();
    save_settings();
    EXPECT_EQ(file_text().find("old_key"), std::string::npos);
}

// A FIFO at settings.json used to block the start in open(); a file far larger than any the
// program writes is refused before it is parsed.
TEST_F(SettingsFileTest, FileThatIsNotOneWeWroteIsRefusedWithoutWaiting) {
    fs::create_directories(dir());
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    auto fifo = read_settings_file(file());
    ASSERT_FALSE(fifo.has_value());
    EXPECT_NE(fifo.error().find("not a regular file"), std::string::npos) << fifo.error();
    load_settings();
    EXPECT_EQ(get(), Settings::defaults());
    fs::remove(file());

    std::string text = write_settings_json(Settings::defaults());
    text.replace(text.find("{\n"), 2, "{\n  \"junk\": \"" + std::string(kMaxSettingsFileBytes, 'x') + "\",\n");
    write_file(text);
    auto big = read_settings_file(file());
    ASSERT_FALSE(big.has_value());
    EXPECT_NE(big.error().find("larger than"), std::string::npos) << big.error();
}

// A file too large to parse whole costs its logo, not the other settings; one that cannot be read
// at all keeps what it holds for a later run instead of being written over with the defaults.
TEST_F(SettingsFileTest, LargeOrUnreadableFilesKeepTheUsersSettings) {
    Settings mine = Settings::defaults();
    mine.locale = "it";
    mine.user_name = "Ana \"logo_base64\": [\\";  // escapes and a key's look inside a text
    const auto text_with_logo = [&](std::string logo) {
        Settings s = mine;
        s.logo_base64 = std::move(logo);
        return write_settings_json(s);
    };
    const auto with_junk = [](std::string text, size_t bytes) {
        return text.replace(text.size() - 2, 2, ",\n  \"junk\": \"" + std::string(bytes, 'x') + "\"\n}");
    };
    std::string unparsable = text_with_logo(std::string(kMaxSettingsFileBytes, 'A'));
    const std::string key = "\n  \"logo_position_x\": 300,";
    unparsable.erase(unparsable.find(key), key.size());

    enum class Next { Overwrites, Keeps };
    struct Case {
        const char* name;
        std::function<void()> make;
        std::optional<std::optional<std::string>> logo;  // the settings taken, with this logo; none: not taken
        Next next_save;
    };
    const auto text = [this](std::string t) { return [this, t = std::move(t)] { write_file(t); }; };
    const Case cases[] = {
        {"within the limit", text(text_with_logo("iVBORw0KGgo=")), std::optional<std::string>("iVBORw0KGgo="),
         Next::Overwrites},
        {"a logo past the limit", text(text_with_logo(std::string(kMaxSettingsFileBytes, 'A'))),
         std::optional<std::string>(), Next::Overwrites},
        {"the limit passed after the logo", text(with_junk(text_with_logo(std::string(kMaxSettingsFileBytes - 900, 'A')), 2000)),
         std::optional<std::string>(), Next::Overwrites},
        {"a logo past the limit in a file that does not parse", text(unparsable), std::nullopt, Next::Overwrites},
        {"past the limit without a logo", text(with_junk(write_settings_json(mine), kMaxSettingsFileBytes)),
         std::nullopt, Next::Keeps},
        {"past what is read at all",
         [this, &mine] {
             write_file(write_settings_json(mine));
             fs::resize_file(file(), kMaxSettingsFileReadBytes + 1);  // sparse: costs no disk
         },
         std::nullopt, Next::Keeps},
        {"not a regular file",
         [this] {
             fs::create_directories(dir());
             ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
         },
         std::nullopt, Next::Keeps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file());
        c.make();
        update([](Settings& s) { s = Settings::defaults(); });
        load_settings();
        Settings expected = Settings::defaults();
        if (c.logo) {
            expected = mine;
            expected.logo_base64 = *c.logo;
        }
        EXPECT_TRUE(get() == expected) << "locale " << get().locale;

        const auto before = identity();
        update([](Settings& s) { s.strip_collapsed = true; });
        save_settings();
        if (c.next_save == Next::Keeps) {
            EXPECT_EQ(identity(), before) << "left as it is";
        } else {
            const auto on_disk = read_settings_file(file());
            EXPECT_TRUE(on_disk && *on_disk == get()) << "written over";
        }
    }
}

// A save writes nothing the next start would refuse: a record over the limit goes without its
// logo, and one over it even so is not written.
TEST_F(SettingsFileTest, SavesStayWithinWhatTheReaderTakes) {
    update([](Settings& s) {
        s.logo_base64 = std::string(100'000, 'A');
        s.user_name = std::string(kMaxSettingsFileBytes - 50'000, 'n');
    });
    save_settings();
    auto on_disk = read_settings_file(file());
    ASSERT_TRUE(on_disk.has_value()) << on_disk.error();
    EXPECT_TRUE(on_disk->user_name == get().user_name);
    EXPECT_FALSE(on_disk->logo_base64);

    const auto before = identity();
    update([](Settings& s) { s.user_name = std::string(kMaxSettingsFileBytes, 'n'); });
    save_settings();
    EXPECT_EQ(identity(), before) << "the earlier file stays";
}

// Unknown content is skipped while parsing: millions of values under an unknown key are read
// past (syntax checked), not built into a tree.
TEST_F(SettingsFileTest, LargeUnknownValueIsSkippedWhileParsing) {
    update([](Settings& s) { s.locale = "it"; });
    std::string zeros = "[";
    for (int i = 0; i < 2'000'000; ++i) zeros += i == 0 ? "0" : ",0";
    zeros += "]";
    std::string text = write_settings_json(get());
    text.replace(text.find("{\n"), 2, "{\n  \"unknown\": " + zeros + ",\n");
    ASSERT_LT(text.size(), kMaxSettingsFileBytes);
    write_file(text);
    update([](Settings& s) { s = Settings::defaults(); });
    load_settings();
    EXPECT_EQ(get().locale, "it");
}

// Saves killed mid-write leave "<name>.<pid>.<n>.tmp" files; the next start removes those whose
// process is gone.
TEST_F(SettingsFileTest, StartRemovesTemporariesOfKilledSaves) {
    write_file(write_settings_json(Settings::defaults()));
    const fs::path stale = dir() / "settings.json.2147483646.0.tmp";
    std::ofstream(stale) << "{\"half";
    load_settings();
    EXPECT_FALSE(fs::exists(stale));
}

TEST_F(SettingsFileTest, FailedSaveKeepsTheChangeInMemory) {
    std::ofstream(root_ / "xdg") << "a file where the folder should be";  // fails even for root
    update([](Settings& s) { s.strip_collapsed = true; });
    save_settings();  // logs a warning, reports nothing
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(get().strip_collapsed);
}

TEST_F(SettingsFileTest, StoreOperationsSaveOnlyWhereTheyShould) {
    save_storage_usage(std::nullopt, std::nullopt);
    EXPECT_FALSE(fs::exists(file()));

    set_strip_collapsed(true);
    set_case_storage_mode(CaseStorageMode::CloudSync);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(get().strip_collapsed);
    EXPECT_EQ(get().case_storage_mode, CaseStorageMode::CloudSync);
    set_local_only_mode();
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(get().case_storage_mode, CaseStorageMode::LocalOnly);

    update([](Settings& s) { s.storage_used_bytes = 7; });
    save_storage_usage(std::nullopt, 1000);
    ASSERT_TRUE(fs::exists(file()));
    auto on_disk = read_settings_file(file());
    ASSERT_TRUE(on_disk.has_value()) << on_disk.error();
    EXPECT_EQ(on_disk->storage_used_bytes, 7u);
    EXPECT_EQ(on_disk->storage_quota_bytes, 1000u);
    EXPECT_TRUE(on_disk->strip_collapsed);  // the earlier unsaved change goes along

    save_storage_usage(9, std::nullopt);
    EXPECT_EQ(read_settings_file(file())->storage_used_bytes, 9u);
    EXPECT_EQ(read_settings_file(file())->storage_quota_bytes, 1000u);

    save_case_storage_mode(std::nullopt);
    EXPECT_EQ(read_settings_file(file())->case_storage_mode, std::nullopt);
}

// Every upload's answer reports the storage figures: the file is written only when they changed,
// and within a batch (a drain's pass) once, at its end. The file is removed before each step, so
// that a save shows as the file being there again.
TEST_F(SettingsFileTest, StorageFiguresAreSavedOnlyWhenTheyChange) {
    save_storage_usage(5, 100);
    ASSERT_TRUE(fs::exists(file()));
    fs::remove(file());
    save_storage_usage(5, 100);
    save_storage_usage(5, std::nullopt);
    EXPECT_FALSE(fs::exists(file())) << "the same figures again: no save";

    {
        const StorageUsageBatch batch;
        for (uint64_t used = 6; used <= 9; ++used) {
            save_storage_usage(used, 100);
            EXPECT_EQ(get().storage_used_bytes, used);
            EXPECT_FALSE(fs::exists(file())) << "saved at the end of the batch";
        }
    }
    ASSERT_TRUE(fs::exists(file()));
    EXPECT_EQ(read_settings_file(file())->storage_used_bytes, 9u);

    fs::remove(file());
    {
        const StorageUsageBatch batch;
        save_storage_usage(9, 100);
    }
    EXPECT_FALSE(fs::exists(file())) << "a batch without a change saves nothing";
}

// Two windows loaded one file; the other window saved since. This window's save writes the
// fields it changed over the file as it stands, keeps the other window's, and its store takes
// them. A file it cannot merge with is replaced by its record, or left alone when unreadable.
TEST_F(SettingsFileTest, ASaveWritesItsChangesOverAnotherWindowsSave) {
    Settings loaded = Settings::defaults();
    loaded.case_storage_mode = CaseStorageMode::CloudSync;
    loaded.strip_collapsed = true;
    loaded.user_name = "Ana";
    const auto other = [&](const std::function<void(Settings&)>& change) {
        Settings s = loaded;
        change(s);
        return write_settings_json(s);
    };
    const auto without = [](const std::string& text, std::initializer_list<const char*> keys) {
        auto json = nlohmann::ordered_json::parse(text);
        for (const char* key : keys) json.erase(key);
        return json.dump(2);
    };
    const auto figures = [](Settings& s) {
        s.storage_used_bytes = 640;
        s.storage_quota_bytes = 1000;
    };
    struct Row {
        const char* what;
        std::function<void()> other;                  // what the other window leaves at the file
        std::function<void(Settings&)> mine;          // this window's change, not saved yet
        std::function<void(Settings&)> saved;         // the record saved, from the one loaded
    };
    const Row rows[] = {
        {"other fields",
         [&] {
             saved_elsewhere(other([](Settings& s) {
                 s.case_storage_mode = CaseStorageMode::LocalOnly;
                 s.locale = "it";
                 s.seen_announcement_ids = {"a1"};
             }));
         },
         figures,
         [&](Settings& s) {
             figures(s);
             s.case_storage_mode = CaseStorageMode::LocalOnly;
             s.locale = "it";
             s.seen_announcement_ids = {"a1"};
         }},
        {"the same field", [&] { saved_elsewhere(other([](Settings& s) { s.user_name = "Bia"; })); },
         [](Settings& s) { s.user_name = "Caio"; }, [](Settings& s) { s.user_name = "Caio"; }},
        {"an earlier release's file without the newer fields",
         [&] {
             saved_elsewhere(without(other([](Settings& s) { s.locale = "es"; }), {"case_storage_mode", "strip_collapsed"}));
         },
         figures,
         [&](Settings& s) {
             figures(s);
             s.locale = "es";
         }},
        {"a file cut short", [&] { saved_elsewhere("{\"locale\": "); }, figures, figures},
        {"no file", [&] { fs::remove(file()); }, figures, figures},
        {"a file that cannot be read",
         [&] {
             fs::remove(file());
             ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
         },
         figures, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::error_code ec;
        fs::remove(file(), ec);
        write_file(write_settings_json(loaded));
        update([](Settings& s) { s = Settings::defaults(); });
        load_settings();
        r.other();
        update(r.mine);
        Settings expected = loaded;
        const auto before = r.saved ? std::pair<ino_t, off_t>{} : identity();
        save_settings();
        if (!r.saved) {
            EXPECT_EQ(identity(), before) << "left as it is";
            r.mine(expected);
            EXPECT_TRUE(get() == expected) << "the change stays in the store";
            continue;
        }
        r.saved(expected);
        const auto on_disk = read_settings_file(file());
        ASSERT_TRUE(on_disk.has_value()) << on_disk.error();
        EXPECT_TRUE(*on_disk == expected) << "locale " << on_disk->locale << ", user " << on_disk->user_name;
        EXPECT_TRUE(get() == expected) << "the store follows the file";
    }
}

// A window that started over a file the reader did not accept holds values no one chose, and its
// file says so; so does a window started later over that file. Their saves go on saying so of the
// fields they did not change, so that a window still holding the user's settings keeps them
// (settings_reset_test.cpp), and they take the user's settings once such a window saves them.
TEST_F(SettingsFileTest, ValuesNoOneChoseStayMarkedUntilAWindowSavesAChoice) {
    Settings reset = Settings::defaults();
    reset.distance_unit = DistanceUnit::MI;  // the one change of the window that found the file unusable
    FieldKeys not_chosen = all_field_keys();
    std::erase(not_chosen, "distance_unit");
    saved_elsewhere(write_settings_json(reset, not_chosen));

    load_settings();
    EXPECT_TRUE(get() == reset);
    update([](Settings& s) { s.text_size = 20; });
    save_settings();
    std::erase(not_chosen, "text_size");
    auto on_disk = read_settings_record(file_text());
    ASSERT_TRUE(on_disk.has_value()) << on_disk.error();
    EXPECT_EQ(on_disk->not_chosen, not_chosen);
    EXPECT_TRUE(on_disk->settings == get());

    // The window with the user's settings saves, taking the two changes made here.
    Settings users = get();
    users.user_name = "Ana";
    users.locale = "it";
    saved_elsewhere(write_settings_json(users));
    update([](Settings& s) { s.recording_fps = 24; });
    save_settings();
    users.recording_fps = 24;
    on_disk = read_settings_record(file_text());
    ASSERT_TRUE(on_disk.has_value()) << on_disk.error();
    EXPECT_TRUE(on_disk->settings == users) << "user " << on_disk->settings.user_name;
    EXPECT_TRUE(on_disk->not_chosen.empty());
    EXPECT_TRUE(get() == users) << "user " << get().user_name;
}

TEST_F(SettingsFileTest, ConcurrentSavesLeaveTheNewestCompleteFile) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 20; ++i) {
                update([&](Settings& s) { s.logo_position_y = t * 100 + i; });
                save_settings();
            }
        });
    }
    for (auto& t : threads) t.join();
    auto on_disk = read_settings_file(file());
    ASSERT_TRUE(on_disk.has_value()) << on_disk.error();
    EXPECT_EQ(*on_disk, get());
}

TEST_F(SettingsFileTest, BackgroundSavesAreAllOnDiskOnceTheWaitReturns) {
    // Changes saved one after another in the background, as the UI thread does while a control
    // moves: once the end of the program has waited, the file holds the last of them.
    for (int i = 0; i < 8; ++i) {
        update([&](Settings& s) { s.logo_position_y = 500 + i; });
        save_settings_in_background();
    }
    ASSERT_TRUE(wait_for_background_saves(std::chrono::seconds(10)));
    auto on_disk = read_settings_file(file());
    ASSERT_TRUE(on_disk.has_value()) << on_disk.error();
    EXPECT_EQ(on_disk->logo_position_y, 507);
    EXPECT_TRUE(wait_for_background_saves(std::chrono::milliseconds(0)));  // nothing left running
}

// A window that drains the outboxes reads the storage mode again on a wake from another window,
// which may have saved its settings since. Only a file another window saved counts: this
// window's own change, not saved yet, is not undone by the file it last saved itself.
TEST_F(SettingsFileTest, TheStorageModeIsTakenFromAFileAnotherWindowSaved) {
    const auto other_with = [](std::optional<CaseStorageMode> mode) {
        Settings s = Settings::defaults();
        s.case_storage_mode = mode;
        s.locale = "it";
        return write_settings_json(s);
    };
    struct Row {
        const char* what;
        std::function<void()> before;
        bool changed;
        std::optional<CaseStorageMode> mode;
    };
    const Row rows[] = {
        {"another window switched to the cloud",
         [&] {
             save_case_storage_mode(CaseStorageMode::LocalOnly);
             saved_elsewhere(other_with(CaseStorageMode::CloudSync));
         },
         true, CaseStorageMode::CloudSync},
        {"another window switched to local-only",
         [&] {
             save_case_storage_mode(CaseStorageMode::CloudSync);
             saved_elsewhere(other_with(CaseStorageMode::LocalOnly));
         },
         true, CaseStorageMode::LocalOnly},
        {"this window's change not saved yet",
         [&] {
             save_case_storage_mode(CaseStorageMode::CloudSync);
             set_case_storage_mode(CaseStorageMode::LocalOnly);
         },
         false, CaseStorageMode::LocalOnly},
        {"this window's change not saved yet, another window's save since",
         [&] {
             save_case_storage_mode(CaseStorageMode::CloudSync);
             set_case_storage_mode(CaseStorageMode::LocalOnly);
             saved_elsewhere(other_with(CaseStorageMode::CloudSync));
         },
         false, CaseStorageMode::LocalOnly},
        {"the file loaded at the start",
         [&] {
             saved_elsewhere(other_with(CaseStorageMode::CloudSync));
             load_settings();
             set_case_storage_mode(CaseStorageMode::LocalOnly);
         },
         false, CaseStorageMode::LocalOnly},
        {"another window's file without a mode",
         [&] {
             save_case_storage_mode(CaseStorageMode::LocalOnly);
             saved_elsewhere(other_with(std::nullopt));
         },
         false, CaseStorageMode::LocalOnly},
        {"another window's file cut short",
         [&] {
             save_case_storage_mode(CaseStorageMode::LocalOnly);
             saved_elsewhere("{\"case_storage_mode\": ");
         },
         false, CaseStorageMode::LocalOnly},
        {"no file", [] { set_case_storage_mode(CaseStorageMode::LocalOnly); }, false, CaseStorageMode::LocalOnly},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::error_code ec;
        fs::remove(file(), ec);
        update([](Settings& s) { s = Settings::defaults(); });
        load_settings();
        r.before();
        const std::string locale = get().locale;
        EXPECT_EQ(reload_case_storage_mode(), r.changed);
        EXPECT_EQ(get().case_storage_mode, r.mode);
        EXPECT_EQ(get().locale, locale);  // the mode alone is taken
        EXPECT_FALSE(reload_case_storage_mode());  // the same file again: nothing to take
    }
}

// Every decision of the frame looks at the file first: with nothing saved since, the look does
// not wait for a save of this window's own that waits, in turn, for another window's save.
TEST_F(SettingsFileTest, ALookAtAnUnchangedFileDoesNotWaitForASaveUnderWay) {
    save_case_storage_mode(CaseStorageMode::CloudSync);
    // Another window's save holds the folder's lock; this window's background save waits for it.
    const int folder = ::open(dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    update([](Settings& s) { s.locale = "es"; });
    save_settings_in_background();
    ASSERT_TRUE(test_support::wait_until([&] { return test_support::waits_for_flock(::getpid(), dir()); }));
    auto look = std::async(std::launch::async, [] { return reload_case_storage_mode(); });
    const bool answered = look.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    ::flock(folder, LOCK_UN);
    ::close(folder);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(look.get());
    ASSERT_TRUE(wait_for_background_saves(test_support::kPatience));
    EXPECT_EQ(get().case_storage_mode, CaseStorageMode::CloudSync);
}

}  // namespace
