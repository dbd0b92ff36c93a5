/*
 * Moves chunk pointers between a free list and a queue of full ones under one mutex, while a
 * separate vector owns the chunks for the pipe's lifetime. Both sides share one condition
 * variable, so changes wake all waiters and each rechecks its own condition.
 */
#include "cases/media/chunk_pipe.hpp"

namespace cases::media {

ChunkPipe::ChunkPipe(size_t buffers, size_t chunk_bytes) : chunk_bytes_(chunk_bytes) {
    for (size_t i = 0; i < buffers; ++i) {
        auto chunk = std::make_unique<Chunk>();
        free_.push_back(chunk.get());
        chunks_.push_back(std::move(chunk));
    }
}

ChunkPipe::Chunk* ChunkPipe::free_chunk() {
    Chunk* chunk = nullptr;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return closed_ || !free_.empty(); });
        if (closed_) return nullptr;
        chunk = free_.back();
        free_.pop_back();
    }
    // Done outside the lock: the chunk is on neither list now, so allocating cannot hold up the
    // consumer.
    if (chunk->bytes.size() != chunk_bytes_) chunk->bytes.resize(chunk_bytes_);
    chunk->size = 0;
    return chunk;
}

void ChunkPipe::hand_on(Chunk* chunk) {
    {
        std::lock_guard lock(mutex_);
        full_.push_back(chunk);
    }
    changed_.notify_all();
}

void ChunkPipe::end(std::optional<std::string> error) {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        // Set under the same lock as ended_, so a consumer that sees the end also sees the error.
        error_ = std::move(error);
    }
    changed_.notify_all();
}

ChunkPipe::Chunk* ChunkPipe::next_chunk() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ended_ || closed_ || !full_.empty(); });
    // Closing abandons queued chunks; ending lets them drain first.
    if (closed_ || full_.empty()) return nullptr;
    Chunk* chunk = full_.front();
    full_.pop_front();
    return chunk;
}

void ChunkPipe::give_back(Chunk* chunk) {
    {
        std::lock_guard lock(mutex_);
        free_.push_back(chunk);
    }
    changed_.notify_all();
}

void ChunkPipe::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

std::optional<std::string> ChunkPipe::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

}  // namespace cases::media
