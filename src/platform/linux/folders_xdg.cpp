// User folders from the XDG base-directory variables.

#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/folders.hpp"

namespace platform {
namespace {

constexpr const char* kProduct = "Quorvalen";

// The value of an environment variable when it is an absolute path.
std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    std::filesystem::path p(v);
    // A relative value counts as unset, so XDG_CONFIG_HOME=conf with HOME=/home/u still gives
    // /home/u/.config. The result therefore never depends on the working directory.
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

// $<var>, else $HOME/<home_default>.
util::Result<std::filesystem::path> base_dir(const char* var, std::string_view home_default) {
    if (auto p = absolute_env(var)) return *p;
    if (auto home = absolute_env("HOME")) return *home / home_default;
    return util::fail("{} and HOME are unset or not absolute paths", var);
}

}  // namespace

util::Result<std::filesystem::path> config_dir() {
    auto base = QRV_TRY_CTX(base_dir("XDG_CONFIG_HOME", ".config"), "configuration folder");
    // The extra "config" level keeps settings apart from data even when both XDG variables name
    // the same folder, because data_dir() returns the product folder itself. With HOME=/home/u and
    // no XDG variable this is /home/u/.config/Quorvalen/config.
    return base / kProduct / "config";
}

util::Result<std::filesystem::path> data_dir() {
    auto base = QRV_TRY_CTX(base_dir("XDG_DATA_HOME", ".local/share"), "data folder");
    return base / kProduct;
}

// Only works out the path; nothing is created or checked on disk here.
util::Result<std::filesystem::path> cache_dir() {
    auto base = QRV_TRY_CTX(base_dir("XDG_CACHE_HOME", ".cache"), "cache folder");
    return base / kProduct;
}

}  // namespace platform
