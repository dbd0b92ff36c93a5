#pragma once
// A few fixed buffers passed in order between two threads, so that one side of a transfer (the
// network) and the other (opening or sealing chunks, the disk) run at the same time: the
// producer fills a free buffer and hands it on, the consumer takes the buffers in that order and
// gives each back when done with it. A side waits while there is nothing for it, so no more
// than the pipe's buffers are ever held however fast either side is. The producer ends the
// stream (with an error or without); either side may close the pipe to stop early, which makes
// the other side's next wait return nothing. A buffer's memory is taken when the producer first
// asks for it, on the producer's thread (fresh memory is slow to touch the first time: that cost
// then falls on the side that fills the buffer, when it is needed, not on whoever makes the
// pipe). Buffers are wiped when the pipe goes away.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cases/crypto/bytes.hpp"

namespace cases::media {

class ChunkPipe {
public:
    struct Chunk {
        crypto::SecretBytes bytes;  // the buffer, of the pipe's chunk size
        size_t size = 0;            // bytes of it in use
    };

    ChunkPipe(size_t buffers, size_t chunk_bytes);
    ChunkPipe(const ChunkPipe&) = delete;
    ChunkPipe& operator=(const ChunkPipe&) = delete;

    // Producer: a free buffer (size 0), or nullptr once the consumer closed the pipe.
    [[nodiscard]] Chunk* free_chunk();
    void hand_on(Chunk* chunk);
    // give_back() takes a free buffer the producer does not hand on after all.
    // No more chunks will come; `error` says why the producer stopped short.
    void end(std::optional<std::string> error = std::nullopt);

    // Consumer: the next chunk in order, or nullptr after the last one (error() then tells
    // whether the producer failed) or once the pipe was closed.
    [[nodiscard]] Chunk* next_chunk();
    void give_back(Chunk* chunk);

    // Stops the transfer: both sides' waits return nothing from now on.
    void close();

    [[nodiscard]] std::optional<std::string> error() const;

private:
    size_t chunk_bytes_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::vector<Chunk*> free_;
    std::deque<Chunk*> full_;
    bool ended_ = false;
    bool closed_ = false;
    std::optional<std::string> error_;
};

}  // namespace cases::media
