#include "cases/mirror/open.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fmt/format.h>

#include "cases/config_folder.hpp"
#include "cases/crypto/bytes.hpp"
#include "cases/mirror/schema.hpp"
#include "cases/set_aside.hpp"
#include "util/atomic_file.hpp"
#include "util/fs_quiet.hpp"
#include "util/logging.hpp"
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

// What moving the file aside and starting afresh mends: wrong key or foreign file, and damage.
bool is_damage(int code) { return code == SQLITE_NOTADB || code == SQLITE_CORRUPT; }

// The mirror and its companions are private files. The database file is made 0600 before SQLite
// first opens it (SQLite gives its -wal and -shm files the database file's mode); files left
// with wider modes by earlier runs are narrowed.
void make_files_private(const fs::path& db) {
    const int fd = ::open(db.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const fs::path p = with_suffix(db, suffix);
        struct stat st {};
        if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
            (void)::chmod(p.c_str(), st.st_mode & 0700);
        }
    }
}

util::Status quick_check(MirrorConnection& c) {
    auto st = Statement::prepare(c, "PRAGMA quick_check(1)");
    if (!st) return std::unexpected(st.error());
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return util::fail("integrity check gave no answer");
    auto answer = st->text(0);
    if (!answer) return std::unexpected(answer.error());
    if (*answer != "ok") return util::fail("integrity check: {}", *answer);
    return {};
}

}  // namespace

void remove_db_files(const fs::path& db) {
    util::remove_file_quiet(db);
    util::remove_file_quiet(with_suffix(db, "-wal"));
    util::remove_file_quiet(with_suffix(db, "-shm"));
}

util::Status move_db_files_aside(const fs::path& db) {
    auto aside = move_aside(db);
    if (!aside) {
        if (::access(db.c_str(), F_OK) != 0 && errno == ENOENT) {
            // Nothing to keep; leftover companions would only confuse the new mirror.
            remove_db_files(db);
            return {};
        }
        return std::unexpected(aside.error());
    }
    // A log without its database is useless to the new mirror but belongs with the old file.
    (void)::rename(with_suffix(db, "-wal").c_str(), with_suffix(*aside, "-wal").c_str());
    util::remove_file_quiet(with_suffix(db, "-shm"));
    prune_set_aside(db);
    return {};
}

std::expected<MirrorConnection, OpenFailure> open_mirror_connection(const fs::path& db, const crypto::SecretKey& key) {
    const std::string& path = db.native();
    if (!util::utf8::is_valid(path)) return std::unexpected(OpenFailure{SQLITE_CANTOPEN, "path is not UTF-8"});
    make_files_private(db);
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    MirrorConnection c(raw);
    if (rc != SQLITE_OK) return std::unexpected(OpenFailure{rc & 0xff, fmt::format("open: {}", c.last_error())});
    // SQLite quietly opens a file it may not write read-only; every later write would fail and
    // the write-ahead log it leaves would block the next start. That is no usable mirror.
    if (sqlite3_db_readonly(raw, "main") == 1) {
        return std::unexpected(OpenFailure{SQLITE_READONLY, "the mirror file is read-only"});
    }
    if (auto st = apply_key(c, key); !st) return std::unexpected(OpenFailure{c.last_error_code(), st.error()});
    apply_connection_settings(c);
    if (auto st = apply_schema(c); !st) return std::unexpected(OpenFailure{c.last_error_code(), st.error()});
    return c;
}

util::Result<MirrorConnection> open_mirror_in_checked(const std::optional<fs::path>& config_dir,
                                                     const crypto::CaseDataKey& key, MirrorOpenGuard& guard) {
    if (!config_dir) return util::fail("no configuration folder");
    if (auto st = util::create_private_dir(*config_dir); !st) {
        util::logger("cases::mirror").warn("mirror: {}", st.error());
        return std::unexpected(st.error());
    }
    const fs::path db = *config_dir / std::string(kMirrorFileName);
    for (auto old : kOlderMirrorFiles) remove_db_files(*config_dir / std::string(old));

    if (key.state == crypto::DataKeyState::Unavailable) return util::fail("the case data key is not available");
    std::call_once(guard.start_tidy, [&] { prune_set_aside(db); });
    if (key.state == crypto::DataKeyState::Created) {
        // The mirror on disk was encrypted under the key that is now gone; a restored key may
        // still open it, so it is kept aside rather than deleted.
        std::call_once(guard.created_cleanup, [&] {
            if (auto st = move_db_files_aside(db); !st) {
                util::logger("cases::mirror").warn("mirror: {}; removing it", st.error());
                remove_db_files(db);
            }
        });
    }

    auto first = open_mirror_connection(db, key.key);
    if (first && !guard.integrity_checked.exchange(true)) {
        // Damage deeper than the schema pages shows only when they are read: check once per run.
        if (auto st = quick_check(*first); !st) first = std::unexpected(OpenFailure{SQLITE_CORRUPT, st.error()});
    }
    if (first) return std::move(*first);
    if (!is_damage(first.error().code)) {
        util::logger("cases::mirror").warn("mirror: cannot open {}: {}", kMirrorFileName, first.error().message);
        return util::fail("cannot open {}: {}", kMirrorFileName, first.error().message);
    }
    util::logger("cases::mirror")
        .warn("mirror: {} does not open under the data key or is damaged ({}); moving it aside", kMirrorFileName,
              first.error().message);
    if (auto st = move_db_files_aside(db); !st) {
        util::logger("cases::mirror").warn("mirror: {}", st.error());
        return std::unexpected(st.error());
    }
    guard.data_reset.store(true);
    auto second = open_mirror_connection(db, key.key);
    if (!second) {
        util::logger("cases::mirror").warn("mirror: cannot create {}: {}", kMirrorFileName, second.error().message);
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

bool case_data_reset() {
    const crypto::CaseDataKey& key = crypto::data_key();
    const bool key_lost = key.state == crypto::DataKeyState::Created && key.existing_data_found;
    return key_lost || process_guard().data_reset.load();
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
