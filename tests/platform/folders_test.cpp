/*
 * Checks where the program's folders lie and on what terms its private temporary folder and new
 * files are accepted. Each test steers the lookups through environment variables held by a guard,
 * then compares the returned path or searches the error text. The folder tests prepare a fresh
 * runtime directory first, since the lookup judges whatever already stands at the expected name.
 * Real files, modes and owners are used, so one test needs root.
 */
#include "platform/folders.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

using test_support::EnvGuard;

// An XDG variable counts only when it holds an absolute path. Unset, empty and relative values
// fall back to .config under HOME, and HOME must be absolute as well: "relative" with
// "also/relative" gives an error. HOME is not needed when the XDG value is usable, as the second
// row shows.
TEST(Folders, FollowXdgVariablesWithHomeDefaults) {
    using Opt = std::optional<std::string>;
    struct Case { Opt xdg, home; const char* expected; };  // nullptr = error
    const Case cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg/Quorvalen/config"},
        {"/x/cfg", std::nullopt, "/x/cfg/Quorvalen/config"},
        {std::nullopt, "/home/u", "/home/u/.config/Quorvalen/config"},
        {"", "/home/u", "/home/u/.config/Quorvalen/config"},
        {"relative/cfg", "/home/u", "/home/u/.config/Quorvalen/config"},
        {std::nullopt, std::nullopt, nullptr},
        {"relative", "also/relative", nullptr},
    };
    for (const auto& c : cases) {
        // A new guard for each row, so that a row sets both variables itself; nullopt stands for
        // an unset variable, which differs from an empty one.
        EnvGuard env;
        env.set("XDG_CONFIG_HOME", c.xdg);
        env.set("HOME", c.home);
        auto r = platform::config_dir();
        const std::string label = c.xdg.value_or("<unset>") + " / " + c.home.value_or("<unset>");
        if (c.expected == nullptr) {
            ASSERT_FALSE(r.has_value()) << label;
            EXPECT_NE(r.error().find("configuration folder"), std::string::npos) << r.error();
        } else {
            ASSERT_TRUE(r.has_value()) << label << ": " << r.error();
            EXPECT_EQ(r->string(), c.expected) << label;
        }
    }

    EnvGuard env;
    env.set("HOME", "/home/u");
    env.set("XDG_DATA_HOME", std::nullopt);
    env.set("XDG_CACHE_HOME", "/var/c");
    // The data and cache folders end at the program's name, while the configuration folder has one
    // more level, config.
    EXPECT_EQ(platform::data_dir().value(), "/home/u/.local/share/Quorvalen");
    EXPECT_EQ(platform::cache_dir().value(), "/var/c/Quorvalen");
}

// Reads the mode of the entry itself without following a symlink. The mask 07777 keeps the setuid,
// setgid and sticky bits, so a comparison with 0700 fails if one of them is set. If lstat fails
// the zeroed struct gives 0.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(PrivateTempDir, CreatesAnOwnerOnlyFolderInTheRuntimeDir) {
    test_support::TempDir runtime;
    EnvGuard env;
    env.set("XDG_RUNTIME_DIR", runtime.path().string());
    auto r = platform::private_temp_dir();
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, runtime / "quorvalen");
    EXPECT_EQ(mode_of(*r), 0700u);
    EXPECT_TRUE(platform::private_temp_dir().has_value()) << "an existing good folder is reused";
}

TEST(PrivateTempDir, RejectsFoldersOthersCouldUse) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each gets the
        // runtime folder as its argument.
        void (*prepare)(const fs::path& runtime);
        const char* error;
    };
    const Case cases[] = {
        {"group and other bits",
         [](const fs::path& rt) {
             fs::create_directory(rt / "quorvalen");
             // Gives mode 0751: the owner's full 0700 plus read and enter for the group and enter
             // for others.
             fs::permissions(rt / "quorvalen", fs::perms::owner_all | fs::perms::group_read |
                                                    fs::perms::group_exec | fs::perms::others_exec);
         },
         "lets other users in"},
        {"symlink to a private folder",
         [](const fs::path& rt) {
             fs::create_directory(rt / "real");
             // The link's target is itself private, so the refusal can only come from the link.
             fs::permissions(rt / "real", fs::perms::owner_all);
             fs::create_directory_symlink(rt / "real", rt / "quorvalen");
         },
         "not a real folder"},
        {"a regular file", [](const fs::path& rt) { std::ofstream(rt / "quorvalen") << "x"; },
         "not a real folder"},
    };
    for (const auto& c : cases) {
        test_support::TempDir runtime;
        c.prepare(runtime.path());
        EnvGuard env;
        env.set("XDG_RUNTIME_DIR", runtime.path().string());
        auto r = platform::private_temp_dir();
        ASSERT_FALSE(r.has_value()) << c.what;
        EXPECT_NE(r.error().find(c.error), std::string::npos) << c.what << ": " << r.error();
    }
}

TEST(PrivateTempDir, RejectsAFolderOwnedBySomeoneElse) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
    test_support::TempDir runtime;
    fs::create_directory(runtime / "quorvalen");
    // Mode 0700 leaves the foreign owner as the one reason for refusal.
    fs::permissions(runtime / "quorvalen", fs::perms::owner_all);
    ASSERT_EQ(::chown((runtime / "quorvalen").c_str(), 12345, 12345), 0);
    EnvGuard env;
    env.set("XDG_RUNTIME_DIR", runtime.path().string());
    auto r = platform::private_temp_dir();
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("owned by uid 12345"), std::string::npos) << r.error();
}

TEST(PrivateTempDir, StaleRuntimeDirFallsBackToTmp) {
    EnvGuard env;
    env.set("XDG_RUNTIME_DIR", "/nonexistent-runtime-dir");
    auto r = platform::private_temp_dir();
    ASSERT_TRUE(r.has_value()) << r.error();
    // The user id in the name keeps users apart, since they all share /tmp.
    EXPECT_EQ(r->string(), "/tmp/quorvalen-" + std::to_string(::getuid()));
}

TEST(CreateExclusive, CreatesOnlyNewFilesAndNeverFollowsSymlinks) {
    test_support::TempDir dir;
    // A fixed umask makes the resulting mode predictable: 0600 without the bits of 022 is still
    // 0600. The old mask is put back before the first assertion, which could leave the test early.
    const mode_t old = ::umask(022);
    auto fd = platform::create_exclusive(dir / "flag", 0600);
    ::umask(old);
    ASSERT_TRUE(fd.has_value()) << fd.error();
    EXPECT_EQ(mode_of(dir / "flag"), 0600u);

    EXPECT_FALSE(platform::create_exclusive(dir / "flag").has_value()) << "exists already";
    // The link points to a file that does not exist. A plain creating open would follow it and
    // create that file, whereas an exclusive one fails on the link itself.
    fs::create_symlink(dir / "target", dir / "link");
    EXPECT_FALSE(platform::create_exclusive(dir / "link").has_value());
    EXPECT_FALSE(fs::exists(dir / "target")) << "a dangling symlink must not create its target";
}

}  // namespace
