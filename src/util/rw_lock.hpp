#pragma once
// A read-write lock that prefers writers: once a writer waits, readers that arrive after it
// wait too, so a steady stream of readers (the UI thread reads every frame) cannot starve a
// writer. glibc's pthread rwlock behind std::shared_mutex prefers readers.
// Meets the SharedMutex requirements, so std::shared_lock and std::unique_lock work with it.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace util {

class RwLock {
public:
    RwLock() = default;
    RwLock(const RwLock&) = delete;
    RwLock& operator=(const RwLock&) = delete;

    void lock();
    bool try_lock();
    void unlock();
    void lock_shared();
    bool try_lock_shared();
    void unlock_shared();

    // Writers blocked in lock() right now (for tests and diagnostics).
    [[nodiscard]] size_t waiting_writers() const;

private:
    mutable std::mutex m_;
    std::condition_variable readers_cv_;
    std::condition_variable writers_cv_;
    size_t readers_ = 0;
    size_t waiting_writers_ = 0;
    bool writer_ = false;
};

}  // namespace util
