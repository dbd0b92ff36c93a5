#pragma once
// Two windows of the program over one configuration folder, against one fake cloud: each window
// is this test program run again with a child test selected (test_child.hpp). The parent makes
// the world (private folders, the fake cloud, the data key the windows share) and hands it to
// the children through environment variables; parent and children tell each other how far they
// came through marks, empty files in a folder of the world.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "cases/api/account.hpp"
#include "cases/config_folder.hpp"
#include "cases/crypto/sodium.hpp"
#include "support/crash_child_env.hpp"
#include "support/deadline.hpp"
#include "support/fake_cloud.hpp"
#include "support/private_home.hpp"
#include "support/test_child.hpp"

namespace test_support {

inline constexpr const char* kWindowKeyVariable = "QRV_WAKE_KEY";      // the data key, as hex
inline constexpr const char* kStageMarksVariable = "QRV_WAKE_MARKS";  // the folder of the marks
inline constexpr const char* kWindowToken = "wake-token";

// In a child: leaves the mark of `stage`; whether the mark of `stage` is there.
inline void mark_stage(const char* stage) {
    std::ofstream(std::filesystem::path(std::getenv(kStageMarksVariable)) / stage).put('x');
}
[[nodiscard]] inline bool stage_marked(const char* stage) {
    return std::filesystem::exists(std::filesystem::path(std::getenv(kStageMarksVariable)) / stage);
}

// In a child: whether it was started by a TwoWindows parent (both variables set).
[[nodiscard]] inline bool in_window_child() {
    return std::getenv(kWindowKeyVariable) != nullptr && std::getenv(kStageMarksVariable) != nullptr;
}

// In a child: the cloud environment under the parent's key.
inline void install_window_cloud_env() {
    cases::set_cloud_env(keyed_cloud_env(key_from_hex(std::getenv(kWindowKeyVariable))));
}

// In a child: the configuration folder, made when missing; the child ends with code 20 without.
[[nodiscard]] inline std::filesystem::path window_config_dir() {
    const auto dir = cases::config_folder();
    if (!dir) std::_Exit(20);
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    return *dir;
}

struct TwoWindows {
    PrivateHome home;
    FakeCloud cloud;
    cases::crypto::SecretKey key;
    std::filesystem::path marks = home / "marks";
    std::filesystem::path config;

    // False when the configuration folder cannot be had.
    [[nodiscard]] bool ready() {
        cases::crypto::random_bytes(key.data(), key.size());
        std::filesystem::create_directories(marks);
        const auto dir = cases::config_folder();
        if (!dir) return false;
        config = *dir;
        std::filesystem::create_directories(config);
        return true;
    }

    // The variables of a child, with `name` set to `value`.
    [[nodiscard]] ChildVariables variables(const char* name, std::string value) const {
        return {{kWindowKeyVariable, key_hex(key)},
                {kStageMarksVariable, marks.string()},
                {cases::api::kApiBaseVariable, cloud.base_url()},
                {cases::api::kAccessTokenVariable, kWindowToken},
                {name, std::move(value)}};
    }

    // Whether `child` left the mark of `stage` (false as soon as it ended without).
    [[nodiscard]] bool reached(TestChild& child, const char* stage) const {
        return wait_until([&] { return std::filesystem::exists(marks / stage) || !child.running(); }) &&
               std::filesystem::exists(marks / stage);
    }

    void mark_for_children(const char* stage) const { std::ofstream(marks / stage).put('x'); }
};

}  // namespace test_support
