// Detached workers (drains, outbox counts, the wake listener) may still run while the process
// exits, when the static objects are destroyed after main has returned. The process-wide objects
// they reach are never destroyed. A handler registered with atexit before those objects are
// first used stands for such a worker here: it runs after everything made later and destroyed
// at exit is gone. The data key shows a destroyed object in every build (its destructor wipes
// it); the settings and the outbox folder locks show one under the sanitizers. A worker's
// warning goes to a log that is still there.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "cases/crypto/data_key.hpp"
#include "cases/crypto/vault_env.hpp"
#include "cases/sync/outbox_files.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/temp_dir.hpp"
#include "support/test_child.hpp"

namespace {

namespace crypto = cases::crypto;

constexpr const char* kFolderVariable = "QRV_AT_EXIT_FOLDER";
constexpr const char* kUserName = "a user name long enough to be kept apart from the record";

// What the handler compares with; plain data, which nothing destroys.
const char* g_folder = nullptr;
std::array<uint8_t, crypto::kKeyBytes> g_key{};

void touch_after_exit() {
    const std::string name = settings::read([](const settings::Settings& s) { return s.user_name; });
    if (name != kUserName) std::_Exit(11);
    { std::lock_guard lock(cases::sync::folder_lock(g_folder)); }
    const auto key = crypto::data_key().key.view();
    if (!std::equal(key.begin(), key.end(), g_key.begin(), g_key.end())) std::_Exit(12);
    settings::save_settings();  // warns: its folder cannot be made
    std::_Exit(0);
}

TEST(ObjectsAtExitChild, UsedAfterExit) {
    g_folder = std::getenv(kFolderVariable);
    if (g_folder == nullptr) GTEST_SKIP() << "runs only in a fresh process of its own";
    if (std::atexit(touch_after_exit) != 0) std::_Exit(20);
    settings::update([](settings::Settings& s) { s.user_name = kUserName; });
    { std::lock_guard lock(cases::sync::folder_lock(g_folder)); }
    crypto::VaultEnv env;
    env.config_dir = g_folder;
    env.fallback_ikm = crypto::default_fallback_ikm();
    env.machine_salt = crypto::Bytes(32, 0x33);
    if (!crypto::configure_data_key(env)) std::_Exit(21);
    const auto key = crypto::data_key().key.view();
    if (crypto::data_key().state == crypto::DataKeyState::Unavailable) std::_Exit(22);
    std::copy(key.begin(), key.end(), g_key.begin());
    // A configuration folder under a regular file: every save of the settings warns.
    const std::string blocked = std::string(g_folder) + "/blocked";
    std::ofstream(blocked).put('x');
    ::setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
    settings::save_settings();
    std::exit(0);
}

TEST(ObjectsAtExit, WorkersStillRunningAtExitFindTheProcessWideObjectsAlive) {
    test_support::TempDir dir;
    test_support::TestChild child("ObjectsAtExitChild.UsedAfterExit", {{kFolderVariable, dir.path().string()}});
    ASSERT_TRUE(child.started()) << child.started().error();
    const auto ended = child.wait();
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_TRUE(ended->exited_normally() && ended->code == 0)
        << "code " << ended->code << " signal " << ended->signal
        << (ended->code == 11 ? ": the settings were gone" : "")
        << (ended->code == 12 ? ": the data key was wiped" : "");
}

}  // namespace
