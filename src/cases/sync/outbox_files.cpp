/*
 * Turns ids into file names, seals and opens the records of the outbox folders, and keeps threads
 * and processes from changing one folder at the same time. A save seals its plaintext first, then
 * takes the folder's lock and replaces the file whole. Settling a sent record takes the same lock,
 * opens the file again and compares its plaintext with what was sent before deleting or moving it.
 * Listing and counting take no lock: a write reaches the final name by a rename, so a reader meets
 * the old record or the new one.
 */
#include "cases/sync/outbox_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <optional>

#include <sodium.h>

#include "cases/cloud_env.hpp"
#include "cases/config_folder.hpp"
#include "util/atomic_file.hpp"
#include "util/logging.hpp"
#include "util/sys_error.hpp"
#include "util/utf8.hpp"

namespace cases {

util::Status write_atomic(const std::filesystem::path& path, std::string_view bytes) {
    return util::write_file_atomic(path, bytes, 0600);
}

// Both "a/b" and "ab" give "ab", and an id made only of other characters gives the empty text.
std::string sanitize_id(std::string_view id) {
    std::string out;
    out.reserve(id.size());
    for (char c : id) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') out.push_back(c);
    }
    return out;
}

}  // namespace cases

namespace cases::sync {

util::Result<std::filesystem::path> outbox_dir(const char* name) {
    auto config = config_folder();
    if (!config) return util::fail("no config dir");
    auto dir = *config / name;
    QRV_TRY(util::create_private_dir(dir));
    return dir;
}

util::Result<std::filesystem::path> case_outbox_dir() { return outbox_dir(kCaseOutboxDir); }
util::Result<std::filesystem::path> vehicle_outbox_dir() { return outbox_dir(kVehicleOutboxDir); }
util::Result<std::filesystem::path> problem_outbox_dir() { return outbox_dir(kProblemOutboxDir); }

// A '~' in the id is escaped too, as "~7E", so in an uncut name a hexadecimal digit follows each
// '~' and "~~" can only come from the cut. For example, "a/b" gives "a~2Fb".
std::string record_file_id(std::string_view id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : id) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            out.push_back(c);
        } else {
            // Unsigned before the shift: where char is signed, a byte such as 0xC3 would be
            // negative and index outside kHex.
            const auto b = static_cast<unsigned char>(c);
            out.push_back('~');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    if (out.size() <= kMaxIdFileNameBytes) return out;

    // Too long for every file name built from it (prefixes, extensions and temporary suffixes
    // included): a readable head, then the digest of the whole id keeps names apart.
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(id.data()), id.size());
    // 120 - 2 - 64 leaves 54 characters of head, so a cut name is 118 to 120 characters long,
    // depending on how much of an escape is dropped below.
    size_t head = kMaxIdFileNameBytes - 2 - 2 * sizeof digest;
    // Never end the head inside an escape ("~" or "~X").
    if (out[head - 1] == '~') head -= 1;
    else if (out[head - 2] == '~') head -= 2;
    out.resize(head);
    out += "~~";
    for (unsigned char b : digest) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

// Device and inode together identify the file. The open descriptor keeps its inode in use, so a
// new file under the name cannot get the same number. A name that no longer exists counts as not
// held.
bool FolderLock::holds_named_file() const {
    struct stat named {};
    struct stat held {};
    return ::stat(file_.c_str(), &named) == 0 && ::fstat(fd_, &held) == 0 && named.st_ino == held.st_ino &&
           named.st_dev == held.st_dev;
}

void FolderLock::forget_file() {
    ::close(fd_);
    // Marks the file as closed, which makes the loop in lock() open the name afresh.
    fd_ = -1;
}

// The mutex comes first because flock belongs to the open file: threads sharing fd_ would each be
// granted it, so it only keeps other processes out.
void FolderLock::lock() {
    mutex_.lock();
    if (file_.empty()) return;
    for (;;) {
        if (fd_ < 0) fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            // Saved at once, since logging may change errno.
            const int err = errno;
            if (!warned_) {
                warned_ = true;
                util::logger("cases::sync").warn("records lock {}: {}; it holds in this window only", file_.string(),
                                                 util::sys_error(err));
            }
            // Returns with the mutex held and fd_ still negative, so the next take tries to open
            // the file again.
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
        // A file removed or replaced since it was opened, also while this waited for it (a test
        // world's folders go with it; another process put a file in its place), is opened by no
        // window that comes now: a lock on it guards nothing, and the lock is taken on the file
        // of that name instead.
        if (holds_named_file()) return;
        forget_file();
    }
}

// The reverse order of lock(). With the mutex released first, another thread could take the flock
// through the same fd_, and the LOCK_UN here would then drop it.
void FolderLock::unlock() {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
    mutex_.unlock();
}

FolderLock& lock_of_file(const std::filesystem::path& lock_file) {
    // Never destroyed: drains and counts on detached threads may take a lock while the process
    // exits.
    static auto* guard = new std::mutex;
    static auto* locks = new std::map<std::string, std::unique_ptr<FolderLock>>;  // entries never removed
    // Guards the map only, for the lookup; the returned lock is taken by the caller after this one
    // is released.
    std::lock_guard lock(*guard);
    // Normalising is textual: "x/./y" and "x/y" share one entry, while a symbolic link to a folder
    // gets its own.
    const std::filesystem::path normal = lock_file.lexically_normal();
    std::unique_ptr<FolderLock>& entry = (*locks)[normal.string()];
    if (!entry) entry = std::make_unique<FolderLock>(normal);
    return *entry;
}

FolderLock& folder_lock(const std::filesystem::path& dir) {
    const std::filesystem::path normal = dir.lexically_normal();
    // A trailing slash leaves no file name, so "cfg/box/" is first reduced to "cfg/box"; both
    // spellings give "cfg/box.records.lock".
    const std::filesystem::path folder = normal.has_filename() ? normal : normal.parent_path();
    return lock_of_file(folder.parent_path() / (folder.filename().string() + ".records.lock"));
}

bool is_record_name(const std::filesystem::path& file) { return file.extension() == ".json"; }

std::optional<std::string> open_sealed_file(const std::filesystem::path& file, uint64_t max_file_bytes) {
    auto bytes = util::read_file(file, max_file_bytes);
    if (!bytes) return std::nullopt;
    auto env = cloud_env();
    if (!env->unseal) return std::nullopt;
    auto plain = env->unseal(crypto::ByteView(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    if (!plain) return std::nullopt;
    std::string text(plain->begin(), plain->end());
    if (!util::utf8::is_valid(text)) return std::nullopt;
    return text;
}

util::Result<std::vector<OpenedRecord>> read_sealed_folder(const std::filesystem::path& dir, uint64_t max_file_bytes) {
    std::vector<OpenedRecord> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return util::fail("{}: {}", dir.string(), ec.message());
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return util::fail("{}: {}", dir.string(), ec.message());
        const std::filesystem::path& path = it->path();
        if (!is_record_name(path)) continue;
        auto text = open_sealed_file(path, max_file_bytes);
        if (!text) continue;
        out.push_back({path, std::move(*text)});
    }
    // A failed increment also turns the iterator into the end, which leaves the loop before its
    // own check. Without this one, a listing cut short would pass for a complete one.
    if (ec) return util::fail("{}: {}", dir.string(), ec.message());
    return out;
}

util::Result<std::string> seal_case_metadata(std::string_view plaintext) {
    auto env = cloud_env();
    std::optional<crypto::Bytes> sealed;
    if (env->seal) sealed = env->seal(crypto::ByteView(reinterpret_cast<const uint8_t*>(plaintext.data()), plaintext.size()));
    if (!sealed) return util::fail("no data key to seal cases metadata");
    return std::string(sealed->begin(), sealed->end());
}

util::Status write_sealed_record(const std::filesystem::path& path, std::string_view plaintext) {
    // Sealed before the lock is taken, so a missing key leaves the existing record untouched and
    // the lock is held for the write alone.
    const std::string sealed = QRV_TRY(seal_case_metadata(plaintext));
    std::lock_guard lock(folder_lock(path.parent_path()));
    return write_atomic(path, sealed);
}

void remove_if_unchanged(const std::filesystem::path& file, std::string_view sent_text) {
    // Held from the comparison to the removal, so a newer record is either seen here or written
    // afterwards. The lock is not recursive: a caller already holding it would block itself.
    std::lock_guard lock(folder_lock(file.parent_path()));
    // Records of every kind fit in this; a larger file is no record we sent.
    constexpr uint64_t kMaxRecordBytes = 256ull << 20;
    auto now = open_sealed_file(file, kMaxRecordBytes);
    if (now && *now != sent_text) return;
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

void set_aside_if_unchanged(const std::filesystem::path& file, std::string_view sent_text) {
    const std::filesystem::path dir = file.parent_path();
    std::lock_guard lock(folder_lock(dir));
    constexpr uint64_t kMaxRecordBytes = 256ull << 20;
    auto now = open_sealed_file(file, kMaxRecordBytes);
    if (now && *now != sent_text) return;
    // A subfolder without the ".json" extension, so read_sealed_folder, which does not descend,
    // passes over it.
    const std::filesystem::path aside = dir / kRejectedDir;
    std::error_code ec;
    if (!util::create_private_dir(aside)) return;  // kept queued rather than lost
    // The file keeps its name, so count_rejected still recognises it, and a record set aside
    // earlier under that name is replaced. If the rename fails, the record stays queued.
    std::filesystem::rename(file, aside / file.filename(), ec);
}

uint32_t count_rejected(const std::filesystem::path& dir) {
    uint32_t n = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir / kRejectedDir, ec);
    // No "rejected" folder yet means nothing was refused; a folder that cannot be opened also
    // counts as 0.
    if (ec) return 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        n += is_record_name(it->path());
    }
    return n;
}

}  // namespace cases::sync
