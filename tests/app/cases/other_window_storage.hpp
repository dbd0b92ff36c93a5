#pragma once
// Another window of the program over this test's configuration folder, in which the user chooses
// the case storage mode: this test program run again with the child test
// OtherWindowChild.ChoosesTheStorageMode (storage_chosen_elsewhere_test.cpp) selected, which loads
// the settings file and saves the choice through the program's own settings save. And the start
// of this window over a settings file that holds a mode.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

#include "settings/settings_file.hpp"
#include "settings/store_operations.hpp"
#include "support/fake_cloud.hpp"
#include "support/test_child.hpp"

namespace app {

// The mode the other window chooses: "local" or "cloud".
inline constexpr const char* kOtherWindowModeVariable = "QRV_OTHER_WINDOW_MODE";

// This window starts: the settings file holds `mode`, and the window loads it.
inline void start_this_window_with(settings::CaseStorageMode mode) {
    settings::save_case_storage_mode(mode);
    settings::load_settings();
}

// The other window chooses `mode`, saves it and ends; the test fails when it did not.
inline void choose_in_another_window(settings::CaseStorageMode mode) {
    const char* value = mode == settings::CaseStorageMode::LocalOnly ? "local" : "cloud";
    test_support::TestChild other("OtherWindowChild.ChoosesTheStorageMode", {{kOtherWindowModeVariable, value}});
    ASSERT_TRUE(other.started()) << other.started().error();
    const auto ended = other.wait();
    ASSERT_TRUE(ended) << ended.error();
    ASSERT_TRUE(ended->exited_normally() && ended->code == 0)
        << "the other window did not save its choice: code " << ended->code << " signal " << ended->signal;
}

// Whether the cloud received a request that names one of `ids`, in its path or its body.
[[nodiscard]] inline bool cloud_heard_of(const test_support::FakeCloud& cloud,
                                         std::initializer_list<std::string_view> ids) {
    for (const auto& r : cloud.requests()) {
        for (const std::string_view id : ids) {
            if (!id.empty() && (r.target.find(id) != std::string::npos || r.body.find(id) != std::string::npos)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace app
