#include "settings/settings_file.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "settings/settings_json.hpp"
#include "settings/store.hpp"

namespace settings {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "settings.json";
constexpr const char* kTempName = "settings.json.tmp";

std::unexpected<std::string> errno_fail(std::string_view what) {
    return util::fail("{}: {}", what, std::strerror(errno));
}

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    [[nodiscard]] int get() const { return fd_; }
    // Closes now and reports the error of close(), which can carry a delayed write error.
    [[nodiscard]] bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Creates `dir` and any missing parents with mode 0700; existing folders stay as they are.
util::Status create_private_dirs(const fs::path& dir) {
    fs::path p;
    for (const auto& part : dir) {
        p /= part;
        if (::mkdir(p.c_str(), 0700) == 0 || errno == EEXIST) continue;
        const int err = errno;
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;  // exists, not ours to create
        errno = err;
        return errno_fail(fmt::format("create {}", p.string()));
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return errno_fail(fmt::format("stat {}", dir.string()));
    if (!S_ISDIR(st.st_mode)) return util::fail("{} is not a folder", dir.string());
    return {};
}

util::Status write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_fail("write");
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

// settings.json.tmp -> fsync -> rename -> fsync of the folder, under an exclusive lock on the
// folder so that two processes saving at once cannot interleave their writes to the temp file.
util::Status replace_file(const fs::path& dir, std::string_view text) {
    Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd.get() < 0) return errno_fail("open folder");
    while (::flock(dfd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return errno_fail("lock folder");
    }
    Fd fd(::openat(dfd.get(), kTempName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return errno_fail(fmt::format("open {}", kTempName));
    auto cleanup = [&] { ::unlinkat(dfd.get(), kTempName, 0); };
    // A temp file left over from an earlier run may carry a wider mode.
    if (::fchmod(fd.get(), 0600) != 0 || !write_all(fd.get(), text) || ::fsync(fd.get()) != 0 || !fd.close()) {
        auto err = errno_fail(fmt::format("write {}", kTempName));
        cleanup();
        return err;
    }
    if (::renameat(dfd.get(), kTempName, dfd.get(), kFileName) != 0) {
        auto err = errno_fail(fmt::format("rename {}", kTempName));
        cleanup();
        return err;
    }
    if (::fsync(dfd.get()) != 0) return errno_fail("sync folder");
    return {};
}

util::Result<std::string> read_file(const fs::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno_fail("open");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errno_fail("stat");
    if (!S_ISREG(st.st_mode)) return util::fail("not a regular file");
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_fail("read");
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

}  // namespace

std::optional<fs::path> config_dir() {
    fs::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = fs::path(home) / ".config";
    } else {
        return std::nullopt;
    }
    return base / "Quorvalen" / "config";
}

util::Result<Settings> read_settings_file(const fs::path& path) {
    const std::string text = QRV_TRY_CTX(read_file(path), path.string());
    return util::context(read_settings_json(text), path.string());
}

void load_settings() {
    const auto dir = config_dir();
    if (!dir) return;
    auto s = read_settings_file(*dir / kFileName);
    if (!s) return;  // a missing or rejected file leaves the settings as they are
    store().replace(std::move(*s));
}

void save_settings() {
    static std::mutex save_mutex;
    std::lock_guard serial(save_mutex);
    try {
        const auto dir = config_dir();
        if (!dir) {
            spdlog::warn("save settings: no configuration folder (neither XDG_CONFIG_HOME nor HOME is set)");
            return;
        }
        if (auto r = create_private_dirs(*dir); !r) {
            spdlog::warn("save settings: {}", r.error());
            return;
        }
        const std::string text = write_settings_json(get());
        if (auto r = replace_file(*dir, text); !r) spdlog::warn("save settings: {}: {}", dir->string(), r.error());
    } catch (const std::exception& e) {
        spdlog::warn("save settings: {}", e.what());
    }
}

}  // namespace settings
