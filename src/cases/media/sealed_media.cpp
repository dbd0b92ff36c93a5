/*
 * Seals media under the environment's key on the way to disk and opens it again on the way back.
 * Content that is at hand goes through an atomic write, while SealedFileWriter takes bytes as they
 * arrive. Its small files are sealed in memory and written by finish(); larger ones pass from
 * append() through one pipe to the sealing thread and through a second to the writing thread. The
 * threads borrow the writer's descriptor, sealer and buffers, so they are joined before finish(),
 * restart() or the destructor touches these.
 */
#include "cases/media/sealed_media.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "cases/cloud_env.hpp"
#include "util/atomic_file.hpp"
#include "util/background_job.hpp"
#include "util/fd_write.hpp"
#include "util/sys_error.hpp"
#include "util/unique_fd.hpp"

namespace cases::media {

// The callback may be unset, and one that is set may still return no key; both end in the same
// error.
util::Result<crypto::SecretKey> media_key() {
    auto env = cloud_env();
    std::optional<crypto::SecretKey> key;
    if (env->media_key) key = env->media_key();
    if (!key) return util::fail("no data key to seal media");
    return *key;
}

// The key is fetched before the atomic write begins, so without one nothing at `path` is touched.
util::Status write_sealed_media(const std::filesystem::path& path, const crypto::PlainSource& source) {
    const crypto::SecretKey key = QRV_TRY(media_key());
    return util::write_file_atomic_with(path, [&](int fd) -> util::Status {
        QRV_TRY(crypto::write_sealed(key, fd, source));
        return {};
    });
}

util::Status write_sealed_media(const std::filesystem::path& path, crypto::ByteView plaintext) {
    const crypto::SecretKey key = QRV_TRY(media_key());
    return util::write_file_atomic_with(path, [&](int fd) -> util::Status {
        QRV_TRY(crypto::write_sealed(key, fd, plaintext));
        return {};
    });
}

// Flushes the file to disk (fdatasync) on a thread of its own each time the writing thread has
// written another kFlushEveryBytes, the next flush starting when the last one is done. The error
// of a flush is kept for finish(): once a flush has reported a write error, a later fsync of the
// same file may no longer report it.
class SealedFileWriter::Flusher {
public:
    explicit Flusher(int fd) : fd_(fd) { thread_ = util::spawn_named("media-file-sync", [this] { run(); }); }
    // stop_ is set under the mutex so that run() cannot miss it between testing its condition and
    // going to sleep. The join waits out a flush under way, after which the descriptor may be
    // closed.
    ~Flusher() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    Flusher(const Flusher&) = delete;
    Flusher& operator=(const Flusher&) = delete;

    // The file now holds `written` bytes.
    void wrote(uint64_t written) {
        {
            std::lock_guard lock(mutex_);
            // At most one flush is pending. If 17 MiB are written, wanted_ becomes 17 MiB; further
            // calls return until that flush is done, and the next one is asked for once at least
            // 33 MiB are written.
            if (written - flushed_ < kFlushEveryBytes || wanted_ > flushed_) return;
            wanted_ = written;
        }
        changed_.notify_all();
    }
    [[nodiscard]] std::optional<std::string> error() {
        std::lock_guard lock(mutex_);
        return error_;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || wanted_ > flushed_; });
            // Stopping wins over a flush still wanted; finish() runs its own fsync over the whole
            // file.
            if (stop_) return;
            const uint64_t target = wanted_;
            // Unlocked during the flush so that wrote() does not wait for the disk. errno is
            // copied before the lock is taken again, as locking may change it.
            lock.unlock();
            const int rc = ::fdatasync(fd_);
            const int err = errno;
            lock.lock();
            // Advances even after a failed flush, otherwise the wait would return at once and the
            // loop would repeat the same flush without pause.
            flushed_ = target;
            if (rc != 0 && !error_) error_ = util::sys_error(err);
        }
    }

    // Borrowed from the SealedFileWriter, which destroys the flusher before it closes the file.
    int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t flushed_ = 0;  // bytes the last flush covered
    uint64_t wanted_ = 0;   // bytes the next flush is to cover
    bool stop_ = false;
    std::optional<std::string> error_;
    std::thread thread_;
};

SealedFileWriter::SealedFileWriter(std::filesystem::path path, util::UniqueFd fd, const crypto::SecretKey& key)
    : path_(std::move(path)), fd_(std::move(fd)), key_(key), writer_(std::make_unique<crypto::SealWriter>(key)) {
    // The header waits in out_ and reaches the file together with the first sealed bytes.
    out_.assign(writer_->header().begin(), writer_->header().end());
}

void SealedFileWriter::start_threads() {
    plain_ = std::make_unique<ChunkPipe>(kPlainChunks, crypto::kStreamChunkBytes);
    // Room for what one plain chunk seals into, with the file's header before the first one.
    sealed_ = std::make_unique<ChunkPipe>(kSealedChunks, crypto::kStreamHeaderBytes + crypto::kStreamSealedChunkBytes);
    start_error_.reset();
    write_error_.reset();
    // Must exist before the writing thread starts, since write_out() uses it from there.
    flusher_ = std::make_unique<Flusher>(fd_.get());
    writing_ = util::spawn_named("media-file-write", [this] { write_chunks(); });
    if (writing_.joinable()) sealing_ = util::spawn_named("media-seal", [this] { seal_chunks(); });
    // Covers either thread failing to start, as sealing is not tried without writing. Closing the
    // pipes ends a writing thread that did start and makes append() get no free chunk, which leads
    // it to start_error_.
    if (!sealing_.joinable()) {
        start_error_ = "could not start the writing threads";
        sealed_->close();
        plain_->close();
    }
}

// The sealing thread: seals each whole chunk as it comes and hands the sealed bytes on.
void SealedFileWriter::seal_chunks() {
    while (ChunkPipe::Chunk* chunk = plain_->next_chunk()) {
        writer_->push(crypto::ByteView(chunk->bytes.data(), chunk->size), out_);
        plain_->give_back(chunk);
        // Less than one sealed chunk stays in out_ and is joined by the next output. What is left
        // when the plaintext ends is written by finish().
        if (out_.size() < crypto::kStreamSealedChunkBytes) continue;
        for (size_t at = 0; at < out_.size();) {
            ChunkPipe::Chunk* sealed = sealed_->free_chunk();
            if (sealed == nullptr) {
                // The writing thread stopped on an error: the caller's next wait learns of it.
                plain_->close();
                return;
            }
            sealed->size = std::min(sealed->bytes.size(), out_.size() - at);
            std::memcpy(sealed->bytes.data(), out_.data() + at, sealed->size);
            at += sealed->size;
            sealed_->hand_on(sealed);
        }
        out_.clear();
    }
    sealed_->end();
}

// The writing thread: writes the sealed chunks in order.
void SealedFileWriter::write_chunks() {
    while (ChunkPipe::Chunk* chunk = sealed_->next_chunk()) {
        auto written = write_out(crypto::ByteView(chunk->bytes.data(), chunk->size));
        sealed_->give_back(chunk);
        if (!written) {
            // Stored before the pipe is closed and read by the caller only after the join. The
            // closed pipe stops the sealing thread, which closes plain_ in turn, and so the
            // failure travels back to append().
            write_error_ = written.error();
            sealed_->close();
            return;
        }
    }
}

util::Status SealedFileWriter::stop_threads(bool all) {
    if (!plain_) return {};
    // The last chunk is usually only partly full and would be lost if it were not handed on here.
    if (filling_ != nullptr && all) plain_->hand_on(filling_);
    filling_ = nullptr;
    if (all) {
        plain_->end();
    } else {
        plain_->close();
        sealed_->close();
    }
    // Both joins come before the pipes are destroyed and the error fields are read, because the
    // threads use them without a lock.
    if (sealing_.joinable()) sealing_.join();
    if (writing_.joinable()) writing_.join();
    const std::optional<std::string> flush_error = flusher_->error();
    flusher_.reset();
    plain_.reset();
    sealed_.reset();
    if (write_error_) return util::fail("{}", *write_error_);
    if (start_error_) return util::fail("{}", *start_error_);
    if (flush_error) return util::fail("fsync {}: {}", path_.string(), *flush_error);
    return {};
}

util::Result<std::unique_ptr<SealedFileWriter>> SealedFileWriter::create(const std::filesystem::path& path) {
    // Asked for before the open, whose O_TRUNC would empty an existing file even when there is no
    // key to write with.
    const crypto::SecretKey key = QRV_TRY(media_key());
    util::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return util::fail("create {}: {}", path.string(), util::sys_error(errno));
    // The mode given to open() applies only to a file it creates; one that was already there keeps
    // its old mode until this call.
    if (::fchmod(fd.get(), 0600) != 0) return util::fail("create {}: {}", path.string(), util::sys_error(errno));
    return std::unique_ptr<SealedFileWriter>(new SealedFileWriter(path, std::move(fd), key));
}

// The threads stop before the descriptor is closed, as they still write to it and flush it. Unless
// finish() succeeded, the partial file is removed.
SealedFileWriter::~SealedFileWriter() {
    (void)stop_threads(false);
    if (!finished_) {
        fd_.reset();
        ::unlink(path_.c_str());
    }
}

util::Status SealedFileWriter::write_out(crypto::ByteView sealed) {
    if (!util::write_all(fd_.get(), std::string_view(reinterpret_cast<const char*>(sealed.data()), sealed.size())))
        return util::fail("write {}: {}", path_.string(), util::sys_error(errno));
    written_ += sealed.size();
    // Null for a file that never needed the threads, and for the last write in finish(), which
    // comes after they are stopped.
    if (flusher_) flusher_->wrote(written_);
    return {};
}

util::Status SealedFileWriter::append(crypto::ByteView plain) {
    if (head_.size() < 16) {
        // Fills up across calls: after a first piece of 10 bytes, the next one adds at most 6.
        const size_t n = std::min(plain.size(), 16 - head_.size());
        head_.insert(head_.end(), plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(n));
    }
    plain_size_ += plain.size();
    // Up to one chunk is sealed here: a picture never needs the threads or their buffers.
    if (!plain_ && plain_size_ <= crypto::kStreamChunkBytes) {
        writer_->push(plain, out_);
        return {};
    }
    if (!plain_) start_threads();
    while (!plain.empty()) {
        if (filling_ == nullptr) filling_ = plain_->free_chunk();
        if (filling_ == nullptr) {
            // A thread stopped on an error.
            QRV_TRY(stop_threads(false));
            return util::fail("write {}: stopped", path_.string());
        }
        // A piece may span several chunks or fill only part of one. A part-filled chunk stays in
        // filling_ for the next append() or for stop_threads(true).
        const size_t n = std::min(plain.size(), filling_->bytes.size() - filling_->size);
        std::memcpy(filling_->bytes.data() + filling_->size, plain.data(), n);
        filling_->size += n;
        plain = plain.subspan(n);
        if (filling_->size == filling_->bytes.size()) {
            plain_->hand_on(filling_);
            filling_ = nullptr;
        }
    }
    return {};
}

util::Status SealedFileWriter::restart() {
    (void)stop_threads(false);  // what they had not written yet is dropped anyway
    // Truncating does not move the file offset; without the seek the next write would land at the
    // old position and leave a gap of zeros before it.
    if (::ftruncate(fd_.get(), 0) != 0 || ::lseek(fd_.get(), 0, SEEK_SET) != 0)
        return util::fail("truncate {}: {}", path_.string(), util::sys_error(errno));
    writer_ = std::make_unique<crypto::SealWriter>(key_);
    out_.assign(writer_->header().begin(), writer_->header().end());
    head_.clear();
    plain_size_ = 0;
    written_ = 0;
    return {};
}

util::Status SealedFileWriter::finish() {
    // The threads must be done first: writer_ and out_ belong to the sealing thread until then,
    // and the final bytes have to follow all that was written before.
    QRV_TRY(stop_threads(true));
    writer_->finish(out_);
    QRV_TRY(write_out(out_));
    out_.clear();
    if (::fsync(fd_.get()) != 0) return util::fail("fsync {}: {}", path_.string(), util::sys_error(errno));
    // Released first so that the result of close() can be seen and the descriptor is not closed
    // twice. finished_ is set only after this, so a failure at any step leaves the file to be
    // removed by the destructor.
    if (::close(fd_.release()) != 0) return util::fail("close {}: {}", path_.string(), util::sys_error(errno));
    finished_ = true;
    return {};
}

util::Result<crypto::PlainSource> plain_file_source(const std::filesystem::path& path) {
    // Shared with the lambda, so the file stays open as long as the source or a copy of it lives;
    // copies advance one common read position.
    auto fd = std::make_shared<util::UniqueFd>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!*fd) return util::fail("open {}: {}", path.string(), util::sys_error(errno));
    return crypto::PlainSource([fd](std::span<uint8_t> buf) -> util::Result<size_t> {
        for (;;) {
            const ssize_t n = ::read(fd->get(), buf.data(), buf.size());
            // Zero is the end of the file. A read broken off by a signal is tried again.
            if (n >= 0) return static_cast<size_t>(n);
            if (errno != EINTR) return util::fail("read: {}", util::sys_error(errno));
        }
    });
}

std::optional<crypto::Bytes> read_sealed_media(const std::filesystem::path& path, uint64_t max_bytes) {
    auto key = media_key();
    if (!key) return std::nullopt;
    auto reader = crypto::SealedFileReader::open(*key, path);
    // The size is checked before reserve(), so a file over the limit costs no buffer.
    if (!reader || reader->plain_size() > max_bytes) return std::nullopt;
    crypto::Bytes all;
    all.reserve(reader->plain_size());
    crypto::Bytes piece;
    for (;;) {
        auto more = reader->next(piece);
        // A failure part-way drops what was read so far; the caller gets the whole plaintext or
        // nothing.
        if (!more) return std::nullopt;
        if (!*more) break;
        if (all.empty() && piece.size() == reader->plain_size()) {
            all = std::move(piece);  // the whole-file form comes in one piece
            piece = {};
        } else {
            all.insert(all.end(), piece.begin(), piece.end());
        }
    }
    return all;
}

}  // namespace cases::media
