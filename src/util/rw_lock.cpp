/*
 * One mutex guards the reader count, the waiting-writer count and the writer flag, while blocked
 * threads sleep on separate condition variables for readers and writers. The unlocking methods
 * change the state under the mutex and notify after releasing it.
 */
#include "util/rw_lock.hpp"

namespace util {

void RwLock::lock() {
    std::unique_lock l(m_);
    // Must be counted before waiting, as this count is what holds back new readers.
    ++waiting_writers_;
    writers_cv_.wait(l, [&] { return !writer_ && readers_ == 0; });
    --waiting_writers_;
    writer_ = true;
}

bool RwLock::try_lock() {
    std::lock_guard l(m_);
    if (writer_ || readers_ != 0) return false;
    writer_ = true;
    return true;
}

void RwLock::unlock() {
    {
        std::lock_guard l(m_);
        writer_ = false;
    }
    // Wake both sides: a waiting writer goes first because readers keep waiting while one does.
    writers_cv_.notify_one();
    readers_cv_.notify_all();
}

void RwLock::lock_shared() {
    std::unique_lock l(m_);
    readers_cv_.wait(l, [&] { return !writer_ && waiting_writers_ == 0; });
    ++readers_;
}

bool RwLock::try_lock_shared() {
    std::lock_guard l(m_);
    if (writer_ || waiting_writers_ != 0) return false;
    ++readers_;
    return true;
}

void RwLock::unlock_shared() {
    bool wake_writer = false;
    {
        std::lock_guard l(m_);
        // Only the last reader can let a writer in.
        wake_writer = --readers_ == 0 && waiting_writers_ != 0;
    }
    if (wake_writer) writers_cv_.notify_one();
}

size_t RwLock::waiting_writers() const {
    std::lock_guard l(m_);
    return waiting_writers_;
}

}  // namespace util
