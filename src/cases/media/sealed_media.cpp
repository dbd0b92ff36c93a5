#include "cases/media/sealed_media.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "cases/cloud_env.hpp"
#include "util/atomic_file.hpp"
#include "util/background_job.hpp"
#include "util/fd_write.hpp"
#include "util/sys_error.hpp"
#include "util/unique_fd.hpp"

namespace cases::media {

util::Result<crypto::SecretKey> media_key() {
    auto env = cloud_env();
    std::optional<crypto::SecretKey> key;
    if (env->media_key) key = env->media_key();
    if (!key) return util::fail("no data key to seal media");
    return *key;
}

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

SealedFileWriter::SealedFileWriter(std::filesystem::path path, util::UniqueFd fd, const crypto::SecretKey& key)
    : path_(std::move(path)), fd_(std::move(fd)), key_(key), writer_(std::make_unique<crypto::SealWriter>(key)) {
    out_.reserve(2 * crypto::kStreamSealedChunkBytes);
    out_.assign(writer_->header().begin(), writer_->header().end());
}

void SealedFileWriter::start_writing() {
    pipe_ = std::make_unique<ChunkPipe>(kChunksBehind, crypto::kStreamChunkBytes);
    write_error_.reset();
    thread_ = util::spawn_named("media-seal-write", [this] { write_chunks(); });
    if (!thread_.joinable()) {
        write_error_ = "could not start the writing thread";
        pipe_->close();
    }
}

// The writing thread: seals each whole chunk as it comes and writes it out.
void SealedFileWriter::write_chunks() {
    while (ChunkPipe::Chunk* chunk = pipe_->next_chunk()) {
        writer_->push(crypto::ByteView(chunk->bytes.data(), chunk->size), out_);
        pipe_->give_back(chunk);
        if (out_.size() < crypto::kStreamSealedChunkBytes) continue;
        if (auto written = flush(); !written) {
            write_error_ = written.error();
            pipe_->close();  // the caller's next wait learns of it
            return;
        }
    }
}

util::Status SealedFileWriter::stop_writing(bool all) {
    if (!pipe_) return {};
    if (filling_ != nullptr && all) pipe_->hand_on(filling_);
    filling_ = nullptr;
    if (all) {
        pipe_->end();
    } else {
        pipe_->close();
    }
    if (thread_.joinable()) thread_.join();
    pipe_.reset();
    if (write_error_) return util::fail("{}", *write_error_);
    return {};
}

util::Result<std::unique_ptr<SealedFileWriter>> SealedFileWriter::create(const std::filesystem::path& path) {
    const crypto::SecretKey key = QRV_TRY(media_key());
    util::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return util::fail("create {}: {}", path.string(), util::sys_error(errno));
    if (::fchmod(fd.get(), 0600) != 0) return util::fail("create {}: {}", path.string(), util::sys_error(errno));
    return std::unique_ptr<SealedFileWriter>(new SealedFileWriter(path, std::move(fd), key));
}

SealedFileWriter::~SealedFileWriter() {
    if (thread_.joinable()) (void)stop_writing(false);
    if (!finished_) {
        fd_.reset();
        ::unlink(path_.c_str());
    }
}

util::Status SealedFileWriter::flush() {
    if (!util::write_all(fd_.get(), std::string_view(reinterpret_cast<const char*>(out_.data()), out_.size())))
        return util::fail("write {}: {}", path_.string(), util::sys_error(errno));
    written_ += out_.size();
    out_.clear();
    // The disk starts writing what came so far while more arrives, so that the fsync at the end
    // waits for the last stretch only, not for the whole file. A hint: finish() reports errors.
    if (written_ - write_behind_ >= kWriteBehindBytes) {
        (void)::sync_file_range(fd_.get(), static_cast<off_t>(write_behind_), static_cast<off_t>(written_ - write_behind_),
                                SYNC_FILE_RANGE_WRITE);
        write_behind_ = written_;
    }
    return {};
}

util::Status SealedFileWriter::append(crypto::ByteView plain) {
    if (head_.size() < 16) {
        const size_t n = std::min(plain.size(), 16 - head_.size());
        head_.insert(head_.end(), plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(n));
    }
    plain_size_ += plain.size();
    // Up to one chunk is sealed here: a picture never needs the writing thread or its buffers.
    if (!pipe_ && plain_size_ <= crypto::kStreamChunkBytes) {
        writer_->push(plain, out_);
        return {};
    }
    if (!pipe_) start_writing();
    while (!plain.empty()) {
        if (filling_ == nullptr) filling_ = pipe_->free_chunk();
        if (filling_ == nullptr) {
            // The writing thread stopped on an error.
            QRV_TRY(stop_writing(false));
            return util::fail("write {}: stopped", path_.string());
        }
        const size_t n = std::min(plain.size(), filling_->bytes.size() - filling_->size);
        std::memcpy(filling_->bytes.data() + filling_->size, plain.data(), n);
        filling_->size += n;
        plain = plain.subspan(n);
        if (filling_->size == filling_->bytes.size()) {
            pipe_->hand_on(filling_);
            filling_ = nullptr;
        }
    }
    return {};
}

util::Status SealedFileWriter::restart() {
    (void)stop_writing(false);  // what it had not written yet is dropped anyway
    if (::ftruncate(fd_.get(), 0) != 0 || ::lseek(fd_.get(), 0, SEEK_SET) != 0)
        return util::fail("truncate {}: {}", path_.string(), util::sys_error(errno));
    writer_ = std::make_unique<crypto::SealWriter>(key_);
    out_.assign(writer_->header().begin(), writer_->header().end());
    head_.clear();
    plain_size_ = 0;
    written_ = write_behind_ = 0;
    return {};
}

util::Status SealedFileWriter::finish() {
    QRV_TRY(stop_writing(true));
    writer_->finish(out_);
    QRV_TRY(flush());
    if (::fsync(fd_.get()) != 0) return util::fail("fsync {}: {}", path_.string(), util::sys_error(errno));
    if (::close(fd_.release()) != 0) return util::fail("close {}: {}", path_.string(), util::sys_error(errno));
    finished_ = true;
    return {};
}

util::Result<crypto::PlainSource> plain_file_source(const std::filesystem::path& path) {
    auto fd = std::make_shared<util::UniqueFd>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!*fd) return util::fail("open {}: {}", path.string(), util::sys_error(errno));
    return crypto::PlainSource([fd](std::span<uint8_t> buf) -> util::Result<size_t> {
        for (;;) {
            const ssize_t n = ::read(fd->get(), buf.data(), buf.size());
            if (n >= 0) return static_cast<size_t>(n);
            if (errno != EINTR) return util::fail("read: {}", util::sys_error(errno));
        }
    });
}

std::optional<crypto::Bytes> read_sealed_media(const std::filesystem::path& path, uint64_t max_bytes) {
    auto key = media_key();
    if (!key) return std::nullopt;
    auto reader = crypto::SealedFileReader::open(*key, path);
    if (!reader || reader->plain_size() > max_bytes) return std::nullopt;
    crypto::Bytes all;
    all.reserve(reader->plain_size());
    crypto::Bytes piece;
    for (;;) {
        auto more = reader->next(piece);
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
