#pragma once
// The user's folders for one test: configuration, data and cache under a fresh temporary
// folder ("config", "data" and "cache"), pointed at through the XDG variables, which are put
// back and the folder removed at the end of the test.

#include <filesystem>

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

class PrivateHome {
public:
    PrivateHome() {
        env_.set("XDG_CONFIG_HOME", (dir_ / "config").string());
        env_.set("XDG_DATA_HOME", (dir_ / "data").string());
        env_.set("XDG_CACHE_HOME", (dir_ / "cache").string());
    }

    [[nodiscard]] const std::filesystem::path& path() const { return dir_.path(); }
    [[nodiscard]] std::filesystem::path operator/(const std::filesystem::path& p) const { return dir_ / p; }

private:
    TempDir dir_;
    EnvGuard env_;
};

}  // namespace test_support
