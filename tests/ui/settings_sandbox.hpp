#pragma once
// The process-wide settings at their defaults, saved into a private configuration folder for the
// length of one test.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/settings.hpp"
#include "settings/store.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace ui_testing {

class SettingsSandbox {
public:
    SettingsSandbox() {
        env_.set("XDG_CONFIG_HOME", dir_.path().string());
        settings::store().replace(settings::Settings::defaults());
    }
    ~SettingsSandbox() { settings::store().replace(settings::Settings::defaults()); }

    // The text of settings.json, empty when it was never written.
    [[nodiscard]] std::string file_text() const {
        std::ifstream in(dir_.path() / "Quorvalen" / "config" / "settings.json");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    test_support::TempDir dir_;
    test_support::EnvGuard env_;
};

}  // namespace ui_testing
