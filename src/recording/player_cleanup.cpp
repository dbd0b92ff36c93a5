// The clean-up after a player: joins its worker off the UI thread and deletes the video file
// when this process created it as a temporary file. The clean-up threads are kept in a list
// that is emptied (each joined) when the process ends, so no player thread outlives the
// program's static objects.

#include <list>
#include <memory>
#include <utility>
#include <mutex>
#include <system_error>

#include "recording/native_player.hpp"
#include "recording/temp_video_files.hpp"

namespace recording::native_player {

namespace {

struct Cleanup {
    std::thread thread;
    std::atomic<bool> done{false};
};

class Reaper {
public:
    ~Reaper() {
        std::lock_guard lock(mutex_);
        for (Cleanup& c : running_) {
            if (c.thread.joinable()) c.thread.join();
        }
    }
    void add(std::filesystem::path path, std::thread worker) {
        std::lock_guard lock(mutex_);
        running_.remove_if([](Cleanup& c) {
            if (!c.done.load()) return false;
            if (c.thread.joinable()) c.thread.join();
            return true;
        });
        Cleanup& c = running_.emplace_back();
        auto job = std::make_shared<std::pair<std::filesystem::path, std::thread>>(std::move(path), std::move(worker));
        try {
            c.thread = std::thread([&c, job] {
                finish(job->first, job->second);
                c.done.store(true);
            });
        } catch (const std::system_error&) {
            // No thread for the clean-up: it runs here instead.
            running_.pop_back();
            finish(job->first, job->second);
        }
    }

    static void finish(const std::filesystem::path& path, std::thread& worker) {
        if (worker.joinable()) worker.join();
        if (!path.empty() && take_temp_video_file(path)) {
            std::error_code ec;
            std::filesystem::remove(path, ec);  // a failure to delete is ignored
        }
    }

private:
    std::mutex mutex_;
    std::list<Cleanup> running_;
};

Reaper& reaper() {
    static Reaper r;
    return r;
}

}  // namespace

void cleanup_worker(std::filesystem::path path, std::thread worker) {
    reaper().add(std::move(path), std::move(worker));
}

}  // namespace recording::native_player
