#pragma once
// The folders under the configuration folder that hold pending cloud work, and the rules their
// record files share. A record is one file "<stem>.json", written whole to "<stem>.json.tmp",
// flushed to disk and renamed over the final name; readers take only names whose extension is
// exactly "json", so a left-over temporary file is never read as a record.
//
// Every change of a record folder (writing a record, deleting a sent one) holds that folder's
// lock, in every window, so a writer and a drain's compare-and-delete never interleave and a
// newer record is never deleted in place of the one that was sent: a save in a window that does
// not drain may write the case's record while the window that drains settles the one it sent.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace cases {

// Writes through "<path>.tmp" (a.json -> a.json.tmp, meta -> meta.tmp), fsync, rename, mode
// 0600.
[[nodiscard]] util::Status write_atomic(const std::filesystem::path& path, std::string_view bytes);

// Only the ASCII letters, digits and "-" of the text; the result may be empty. Different ids
// can give the same text, so file names are made with sync::record_file_id instead.
[[nodiscard]] std::string sanitize_id(std::string_view id);

}  // namespace cases

namespace cases::sync {

inline constexpr const char* kCaseOutboxDir = "cases-outbox";
inline constexpr const char* kVehicleOutboxDir = "cases-vehicle-outbox";
inline constexpr const char* kProblemOutboxDir = "cases-problem-outbox";
inline constexpr const char* kDeliveredFile = "cases-delivered.json";

// Each returns the folder, created (0700, with missing parents) when it does not exist, or
// "no config dir" / the creation error.
[[nodiscard]] util::Result<std::filesystem::path> case_outbox_dir();
[[nodiscard]] util::Result<std::filesystem::path> vehicle_outbox_dir();
[[nodiscard]] util::Result<std::filesystem::path> problem_outbox_dir();
[[nodiscard]] util::Result<std::filesystem::path> outbox_dir(const char* name);

// The part of a file name that stands for an id, used wherever an id names a file (outbox
// records, media outbox and cache items, pair folders). The id itself when it holds only ASCII
// letters, digits, '-' and '_'; otherwise every other byte is written as '~' and two upper-case
// hexadecimal digits. A result longer than kMaxIdFileNameBytes is cut (at an escape boundary)
// and followed by "~~" and the SHA-256 of the whole id in hexadecimal; "~~" never occurs in an
// uncut name. Two different ids never share a name, a name never holds '/' or '.', and the
// names of ordinary ids (uuids, server ids) are their ids. The empty id gives the empty text,
// which callers refuse.
inline constexpr size_t kMaxIdFileNameBytes = 120;
[[nodiscard]] std::string record_file_id(std::string_view id);

// The lock of one record folder in every window: a mutex of this process, then a lock (flock) of
// the file "<folder>.records.lock" beside the folder, which every window takes after its own.
// Without the file (it cannot be opened) only the mutex is taken, and the first time that
// happens the log says so. The lock is always taken on the file that bears the name when it is
// taken: a file replaced or removed since this process opened it, also while this process waited
// for it, is left for the file of that name now, so that a window that opens the name afresh and
// this one never both hold it. (A holder cannot tell that its file was replaced under it: what
// it does under the lock is then not kept apart from a window that locks the new file.) For
// std::lock_guard and std::unique_lock.
class FolderLock {
public:
    explicit FolderLock(std::filesystem::path lock_file) : file_(std::move(lock_file)) {}
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    void lock();
    void unlock();

private:
    // Under mutex_, with the file open.
    [[nodiscard]] bool holds_named_file() const;
    void forget_file();

    std::mutex mutex_;
    const std::filesystem::path file_;  // empty: the mutex alone
    int fd_ = -1;           // kept open from one take to the next; under mutex_
    bool warned_ = false;   // the log said that the file cannot be opened; under mutex_
};

// The lock of the record folder `dir` (by its path), one per folder, never destroyed.
[[nodiscard]] FolderLock& folder_lock(const std::filesystem::path& dir);
// The same lock on the file `lock_file` itself (by its path; empty: a mutex of the process alone).
[[nodiscard]] FolderLock& lock_of_file(const std::filesystem::path& lock_file);

// "json" exactly: not ".json", "A.JSON" or "a.json.tmp".
[[nodiscard]] bool is_record_name(const std::filesystem::path& file);

// One record file opened: its path and the plaintext (valid UTF-8) the data key opened.
struct OpenedRecord {
    std::filesystem::path path;
    std::string plaintext;
};

// Lists a record folder in listing order and opens every sealed record. A failure to list (to
// open the folder or to read an entry) is the error; a file that cannot be read, opened or is
// not UTF-8 is skipped and stays.
[[nodiscard]] util::Result<std::vector<OpenedRecord>> read_sealed_folder(const std::filesystem::path& dir,
                                                                         uint64_t max_file_bytes);

// The plaintext of one sealed record file; nothing when it cannot be read or opened or is not
// UTF-8.
[[nodiscard]] std::optional<std::string> open_sealed_file(const std::filesystem::path& file, uint64_t max_file_bytes);

// Seals `plaintext` and writes it as the record `path` under the folder's lock.
// Errors: "no data key to seal cases metadata", or the write's.
[[nodiscard]] util::Status write_sealed_record(const std::filesystem::path& path, std::string_view plaintext);

// With the data key; "no data key to seal cases metadata" when none is loaded.
[[nodiscard]] util::Result<std::string> seal_case_metadata(std::string_view plaintext);

// Deletes a sent record unless it now holds another plaintext (a newer version written while
// the request was in flight). A file that no longer reads or opens is deleted. Under the
// folder's lock; reports nothing.
void remove_if_unchanged(const std::filesystem::path& file, std::string_view sent_text);

// Operations the server refused are kept here, inside their outbox, instead of being dropped:
// the drains no longer send them (readers take only the outbox's own files) and the user is
// told how many there are.
inline constexpr const char* kRejectedDir = "rejected";

// Moves a refused record into its outbox's "rejected" folder unless it now holds another
// plaintext (a newer edit, which stays queued). Under the folder's lock.
void set_aside_if_unchanged(const std::filesystem::path& file, std::string_view sent_text);

// The refused records kept in the outbox `dir`.
[[nodiscard]] uint32_t count_rejected(const std::filesystem::path& dir);

}  // namespace cases::sync
