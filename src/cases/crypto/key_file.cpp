/*
 * Stores the data key between runs and reads it back. On the way out the key is sealed in an
 * envelope, wrapped by the user's protector if that works, and written atomically. On the way in
 * read_key_file gives the raw bytes and protector_unwrap takes off the outer layer, leaving the
 * envelope still sealed. Missing, unreadable, undecodable and unavailable stay separate results,
 * because a caller that mixed them up could replace a key that still opens existing data.
 */
#include "cases/crypto/key_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cases/crypto/envelope.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/set_aside.hpp"
#include "util/atomic_file.hpp"
#include "util/logging.hpp"
#include "util/sys_error.hpp"

namespace cases::crypto {
namespace {

namespace fs = std::filesystem;

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A directory counts when listing it yields one entry; one that cannot be listed is empty.
bool directory_has_entries(const fs::path& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return false;
    bool any = false;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        any = true;
        break;
    }
    ::closedir(d);
    return any;
}

}  // namespace

Bytes protector_wrap(platform::KeyProtector* protector, Bytes envelope) {
    if (protector == nullptr) return envelope;
    auto wrapped = protector->protect(envelope);
    // A failing protector does not fail the save: the envelope goes out bare, and its first byte
    // tells protector_unwrap which of the two forms it has.
    if (!wrapped) {
        util::logger("cases::crypto")
            .info("case vault: key file written without user protection ({})", wrapped.error().message);
        return envelope;
    }
    Bytes out;
    out.reserve(1 + wrapped->size());
    out.push_back(kKeyFileProtected);
    out.insert(out.end(), wrapped->begin(), wrapped->end());
    return out;
}

Unwrapped protector_unwrap(platform::KeyProtector* protector, ByteView content) {
    // The status starts as Undecodable, so an early return that leaves it alone reports that. A
    // file of the single byte 0x02 ends this way, while 0x02 and one more byte goes on to the
    // protector, if there is one.
    Unwrapped r;
    if (content.empty()) return r;
    // A bare envelope needs no protector, so it is accepted even when none is present.
    if (content[0] == kEnvelopeVersion) {
        r.envelope.resize(content.size());
        std::memcpy(r.envelope.data(), content.data(), content.size());
        r.status = UnwrapStatus::Ok;
        return r;
    }
    if (content[0] != kKeyFileProtected || content.size() < 2) return r;
    if (protector == nullptr) {
        r.status = UnwrapStatus::Unavailable;
        return r;
    }
    auto opened = protector->unprotect(content.subspan(1));
    if (!opened) {
        r.status = opened.error().kind == platform::ProtectFailure::Unavailable ? UnwrapStatus::Unavailable
                                                                               : UnwrapStatus::Undecodable;
        return r;
    }
    if (opened->empty()) return r;
    r.envelope.resize(opened->size());
    std::memcpy(r.envelope.data(), opened->data(), opened->size());
    wipe(opened->data(), opened->size());
    r.status = UnwrapStatus::Ok;
    return r;
}

// Case data exists when an entry named "cases-…" (other than the key file with its temporary
// and set-aside copies, files set aside as unreadable, and the delete-outbox and media-backoff
// bookkeeping, which hold nothing encrypted worth a notice) holds something: a non-empty
// directory (not through a link) or a non-empty file or link.
bool has_case_data(const fs::path& config_dir) {
    DIR* d = ::opendir(config_dir.c_str());
    if (d == nullptr) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (!starts_with(name, "cases-")) continue;
        // The prefix test also skips temporary names such as cases-datakey.123.0.tmp, which would
        // otherwise pass for case data.
        if (starts_with(name, kKeyFileName) || is_set_aside_name(name)) continue;
        if (starts_with(name, "cases-delete-outbox") || starts_with(name, "cases-media-backoff")) continue;
        fs::path p = config_dir / std::string(name);
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (directory_has_entries(p)) { found = true; break; }
            continue;
        }
        // A dangling link is skipped. For any other link st now describes the target, so the size
        // test below measures the target and not the link.
        if (S_ISLNK(st.st_mode) && ::stat(p.c_str(), &st) != 0) continue;
        if (st.st_size > 0) { found = true; break; }
    }
    ::closedir(d);
    return found;
}

util::Status store_data_key(const VaultEnv& env, const fs::path& config_dir, const fs::path& key_file,
                            const SecretKey& key) {
    QRV_TRY_CTX(util::create_private_dir(config_dir), "store data key");
    // The envelope is built first and the protector wraps it, so opening runs in reverse and needs
    // the same label.
    Bytes envelope = make_envelope(derive_wrap_key(env, kContextLabel), key.view());
    Bytes content = protector_wrap(env.protector.get(), std::move(envelope));

    // "<key file>.<pid>.<counter>.tmp", removed again when the write or the rename fails.
    const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
    QRV_TRY_CTX(util::write_file_atomic(key_file, text, 0600), "store data key");
    return {};
}

std::optional<SecretKey> create_data_key(const VaultEnv& env, const fs::path& config_dir, const fs::path& key_file) {
    SecretKey key;
    random_bytes(key.data(), key.size());
    // The key is handed out only once it is stored; data sealed under an unsaved key could not be
    // opened after a restart.
    if (auto st = store_data_key(env, config_dir, key_file, key); !st) {
        util::logger("cases::crypto").warn("case vault: {}", st.error());
        return std::nullopt;
    }
    return key;
}

KeyFileContent read_key_file(const fs::path& key_file) {
    KeyFileContent r;
    // O_NONBLOCK: a FIFO in the key file's place must not block the start; anything but a
    // regular file is unreadable (and left alone).
    int fd = ::open(key_file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Only ENOENT counts as missing. After a permission error, for one, the key may still be
        // there and must not be replaced.
        r.status = errno == ENOENT ? ReadStatus::Missing : ReadStatus::Unreadable;
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return r;
    }
    // The extra byte tells a file of exactly 65536 bytes from a longer one, which comes back as
    // 65537 bytes.
    r.bytes.resize(kKeyFileMaxBytes + 1);
    size_t done = 0;
    while (done < r.bytes.size()) {
        ssize_t n = ::read(fd, r.bytes.data() + done, r.bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            r.bytes.clear();
            r.status = ReadStatus::Unreadable;
            return r;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    r.bytes.resize(done);
    r.status = ReadStatus::Ok;
    return r;
}

}  // namespace cases::crypto
