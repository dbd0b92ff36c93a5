#include "cases/mirror/open.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "cases/config_folder.hpp"
#include "cases/crypto/bytes.hpp"
#include "cases/mirror/schema.hpp"
#include "util/atomic_file.hpp"
#include "util/fs_quiet.hpp"
#include "util/sys_error.hpp"
#include "util/utf8.hpp"

namespace cases::mirror {
namespace {

namespace fs = std::filesystem;

fs::path with_suffix(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    out += std::string(suffix);
    return out;
}

// The key statement `PRAGMA key = "x'<64 hex>'";` built in a buffer that is wiped afterwards.
// It is handed to SQLite only; it is never logged, traced or put into an error text.
util::Status apply_key(MirrorConnection& c, const crypto::SecretKey& key) {
    static constexpr char kHex[] = "0123456789abcdef";
    static constexpr std::string_view kHead = "PRAGMA key = \"x'";
    static constexpr std::string_view kTail = "'\";";
    crypto::SecretBytes sql(kHead.size() + 64 + kTail.size() + 1);
    char* p = reinterpret_cast<char*>(sql.data());
    std::memcpy(p, kHead.data(), kHead.size());
    p += kHead.size();
    for (size_t i = 0; i < key.size(); ++i) {
        *p++ = kHex[key.data()[i] >> 4];
        *p++ = kHex[key.data()[i] & 0x0f];
    }
    std::memcpy(p, kTail.data(), kTail.size());
    p[kTail.size()] = '\0';
    char* msg = nullptr;
    int rc = sqlite3_exec(c.handle(), reinterpret_cast<const char*>(sql.data()), nullptr, nullptr, &msg);
    sqlite3_free(msg);
    if (rc != SQLITE_OK) return util::fail("key statement failed (code {})", rc);
    return {};
}

MirrorOpenGuard& process_guard() {
    static MirrorOpenGuard guard;
    return guard;
}

}  // namespace

void remove_db_files(const fs::path& db) {
    util::remove_file_quiet(db);
    util::remove_file_quiet(with_suffix(db, "-wal"));
    util::remove_file_quiet(with_suffix(db, "-shm"));
}

util::Status move_db_files_aside(const fs::path& db) {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    fs::path aside = with_suffix(db, fmt::format(".unreadable-{}", secs.count()));
    if (::rename(db.c_str(), aside.c_str()) != 0 && errno != ENOENT)
        return util::fail("move {} aside: {}", db.filename().string(), util::sys_error(errno));
    // A log without its database is useless to the new mirror but belongs with the old file.
    (void)::rename(with_suffix(db, "-wal").c_str(), with_suffix(aside, "-wal").c_str());
    util::remove_file_quiet(with_suffix(db, "-shm"));
    return {};
}

std::expected<MirrorConnection, OpenFailure> open_mirror_connection(const fs::path& db, const crypto::SecretKey& key) {
    const std::string& path = db.native();
    if (!util::utf8::is_valid(path)) return std::unexpected(OpenFailure{SQLITE_CANTOPEN, "path is not UTF-8"});
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    MirrorConnection c(raw);
    if (rc != SQLITE_OK) return std::unexpected(OpenFailure{rc & 0xff, fmt::format("open: {}", c.last_error())});
    if (auto st = apply_key(c, key); !st) return std::unexpected(OpenFailure{c.last_error_code(), st.error()});
    apply_connection_settings(c);
    if (auto st = apply_schema(c); !st) return std::unexpected(OpenFailure{c.last_error_code(), st.error()});
    return c;
}

util::Result<MirrorConnection> open_mirror_in_checked(const std::optional<fs::path>& config_dir,
                                                     const crypto::CaseDataKey& key, MirrorOpenGuard& guard) {
    if (!config_dir) return util::fail("no configuration folder");
    if (auto st = util::create_private_dir(*config_dir); !st) {
        spdlog::warn("mirror: {}", st.error());
        return std::unexpected(st.error());
    }
    const fs::path db = *config_dir / std::string(kMirrorFileName);
    for (auto old : kOlderMirrorFiles) remove_db_files(*config_dir / std::string(old));

    if (key.state == crypto::DataKeyState::Unavailable) return util::fail("the case data key is not available");
    if (key.state == crypto::DataKeyState::Created) {
        // The mirror on disk was encrypted under the key that is now gone.
        std::call_once(guard.created_cleanup, [&] { remove_db_files(db); });
    }

    auto first = open_mirror_connection(db, key.key);
    if (first) return std::move(*first);
    if (first.error().code != SQLITE_NOTADB) {
        spdlog::warn("mirror: cannot open {}: {}", kMirrorFileName, first.error().message);
        return util::fail("cannot open {}: {}", kMirrorFileName, first.error().message);
    }
    spdlog::warn("mirror: {} does not open under the data key; moving it aside", kMirrorFileName);
    if (auto st = move_db_files_aside(db); !st) {
        spdlog::warn("mirror: {}", st.error());
        return std::unexpected(st.error());
    }
    auto second = open_mirror_connection(db, key.key);
    if (!second) {
        spdlog::warn("mirror: cannot create {}: {}", kMirrorFileName, second.error().message);
        return util::fail("cannot create {}: {}", kMirrorFileName, second.error().message);
    }
    return std::move(*second);
}

std::optional<MirrorConnection> open_mirror_in(const std::optional<fs::path>& config_dir, const crypto::CaseDataKey& key,
                                               MirrorOpenGuard& guard) {
    auto c = open_mirror_in_checked(config_dir, key, guard);
    if (!c) return std::nullopt;
    return std::move(*c);
}

util::Result<MirrorConnection> open_mirror_checked() {
    const crypto::CaseDataKey& key = crypto::data_key();
    return open_mirror_in_checked(config_folder(), key, process_guard());
}

std::optional<MirrorConnection> open_mirror() {
    auto c = open_mirror_checked();
    if (!c) return std::nullopt;
    return std::move(*c);
}

util::Result<MirrorConnection> open_in_memory_mirror() {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    MirrorConnection c(raw);
    if (rc != SQLITE_OK) return util::fail("in-memory mirror: {}", c.last_error());
    QRV_TRY_CTX(apply_schema(c), "in-memory mirror");
    return c;
}

}  // namespace cases::mirror
