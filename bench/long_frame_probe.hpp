#pragma once
// What a frame over budget was doing. Around each frame the probe measures the frame thread's
// CPU time, page faults and context switches (RUSAGE_THREAD): a frame that waited for a lock or
// for the disk shows voluntary switches and little CPU, one preempted by other work on a loaded
// machine shows involuntary switches and little CPU, a frame that computed shows CPU close to its
// length. A watchdog thread samples the frame thread's stack (SIGPROF, backtrace) every `every`
// once a frame has run `after`, so a long frame comes with where it spent its time, on the CPU or
// not. Benchmarks only: one probe per process.

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class LongFrameProbe {
public:
    struct Frame {
        double wall_ms = 0, cpu_ms = 0;
        long minor_faults = 0, major_faults = 0, voluntary_switches = 0, involuntary_switches = 0;
        double load = 0;     // the machine's one-minute load average when it ended
        double start_s = 0;  // its start on the steady clock (CLOCK_MONOTONIC), to find it in a profile
        std::vector<std::vector<void*>> stacks;
    };

    // Installs the handler and starts the watchdog for frames run on the calling thread.
    explicit LongFrameProbe(double budget_ms = 16.0, std::chrono::microseconds after = std::chrono::milliseconds(8),
                            std::chrono::microseconds every = std::chrono::milliseconds(3))
        : budget_ms_(budget_ms), after_(after), every_(every), target_(pthread_self()) {
        void* warm[4];
        (void)backtrace(warm, 4);  // loads the unwinder outside the signal handler
        struct sigaction sa {};
        sa.sa_handler = &LongFrameProbe::on_signal;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGPROF, &sa, nullptr);
        watchdog_ = std::thread([this] { watch(); });
    }
    ~LongFrameProbe() {
        stop_ = true;
        watchdog_.join();
        signal(SIGPROF, SIG_IGN);
    }
    LongFrameProbe(const LongFrameProbe&) = delete;
    LongFrameProbe& operator=(const LongFrameProbe&) = delete;

    void begin() {
        getrusage(RUSAGE_THREAD, &ru0_);
        cpu0_ = thread_cpu_ms();
        sample_count().store(0);
        start_ = std::chrono::steady_clock::now();
        start_ns_.store(start_.time_since_epoch().count());
        running_.store(true);
    }
    // Ends the frame begun last; it is kept when it took longer than the budget.
    void end() {
        running_.store(false);
        const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
        // A sample asked for just now has landed before the count is read.
        while (pending_.load()) std::this_thread::yield();
        if (wall <= budget_ms_) return;
        rusage ru1{};
        getrusage(RUSAGE_THREAD, &ru1);
        Frame f;
        f.wall_ms = wall;
        f.start_s = std::chrono::duration<double>(start_.time_since_epoch()).count();
        f.cpu_ms = thread_cpu_ms() - cpu0_;
        f.minor_faults = ru1.ru_minflt - ru0_.ru_minflt;
        f.major_faults = ru1.ru_majflt - ru0_.ru_majflt;
        f.voluntary_switches = ru1.ru_nvcsw - ru0_.ru_nvcsw;
        f.involuntary_switches = ru1.ru_nivcsw - ru0_.ru_nivcsw;
        double load[1] = {0};
        if (getloadavg(load, 1) == 1) f.load = load[0];
        const int n = std::min(sample_count().load(), kMaxSamples);
        for (int i = 0; i < n; ++i) {
            const Sample& s = samples()[i];
            f.stacks.emplace_back(s.pcs.begin(), s.pcs.begin() + s.depth);
        }
        frames_.push_back(std::move(f));
    }

    // The kept frames, longest first, with their figures and stacks (the first `stacks` frames).
    void print(const char* phase, size_t shown = 5) {
        std::ranges::sort(frames_, std::greater<>{}, &Frame::wall_ms);
        std::printf("%s: %zu frames over %.0f ms\n", phase, frames_.size(), budget_ms_);
        for (size_t i = 0; i < frames_.size() && i < shown; ++i) {
            const Frame& f = frames_[i];
            std::printf("  %.1f ms from %.6f s: cpu %.1f ms, faults %ld minor %ld major, switches %ld voluntary %ld "
                        "involuntary, load %.1f\n",
                        f.wall_ms, f.start_s, f.cpu_ms, f.minor_faults, f.major_faults, f.voluntary_switches,
                        f.involuntary_switches, f.load);
            // Identical consecutive stacks are printed once with their count.
            for (size_t s = 0; s < f.stacks.size();) {
                size_t same = 1;
                while (s + same < f.stacks.size() && f.stacks[s + same] == f.stacks[s]) ++same;
                std::printf("    sample x%zu:\n", same);
                // Frame 0 and 1 are the handler and the signal trampoline.
                for (size_t k = 2; k < f.stacks[s].size() && k < 28; ++k) {
                    std::printf("      %s\n", symbol(f.stacks[s][k]).c_str());
                }
                s += same;
            }
        }
        frames_.clear();
    }

private:
    static constexpr int kMaxSamples = 64;
    static constexpr int kDepth = 48;
    struct Sample {
        std::array<void*, kDepth> pcs{};
        int depth = 0;
    };
    static std::array<Sample, kMaxSamples>& samples() {
        static std::array<Sample, kMaxSamples> s;
        return s;
    }
    static std::atomic<int>& sample_count() {
        static std::atomic<int> n{0};
        return n;
    }
    static inline std::atomic<bool> pending_{false};
    static inline std::atomic<bool> running_{false};
    static inline std::atomic<std::chrono::steady_clock::rep> start_ns_{0};

    static void on_signal(int) {
        const int i = sample_count().load();
        // A sample that arrives after its frame has ended belongs to none.
        if (running_.load() && i < kMaxSamples) {
            samples()[i].depth = backtrace(samples()[i].pcs.data(), kDepth);
            sample_count().store(i + 1);
        }
        pending_.store(false);
    }

    static double thread_cpu_ms() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
    }

    void watch() {
        auto last = std::chrono::steady_clock::time_point{};
        while (!stop_.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            if (!running_.load()) continue;
            const auto now = std::chrono::steady_clock::now();
            const std::chrono::steady_clock::time_point start{std::chrono::steady_clock::duration(start_ns_.load())};
            if (now - start < after_ || now - last < every_ || pending_.load()) continue;
            last = now;
            pending_.store(true);
            if (pthread_kill(target_, SIGPROF) != 0) pending_.store(false);
        }
    }

    // "function (file:line)" for the program's own code, "symbol" or "library+offset" for the rest.
    std::string symbol(void* pc) {
        if (auto it = names_.find(pc); it != names_.end()) return it->second;
        std::string name;
        Dl_info info{};
        if (dladdr(pc, &info) != 0 && info.dli_fname != nullptr) {
            const auto offset = reinterpret_cast<uintptr_t>(pc) - reinterpret_cast<uintptr_t>(info.dli_fbase) - 1;
            const std::string file = info.dli_fname;
            char command[512];
            std::snprintf(command, sizeof command, "addr2line -C -f -p -e '%s' 0x%lx 2>/dev/null", file.c_str(),
                          static_cast<unsigned long>(offset));
            if (FILE* p = popen(command, "r")) {
                char line[1024];
                if (std::fgets(line, sizeof line, p) != nullptr) name = line;
                pclose(p);
            }
            while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
            if (name.empty() || name.starts_with("??")) {
                name = info.dli_sname != nullptr ? info.dli_sname : file.substr(file.rfind('/') + 1);
                char off[32];
                std::snprintf(off, sizeof off, "+0x%lx", static_cast<unsigned long>(offset));
                name += off;
            }
        }
        return names_[pc] = name;
    }

    double budget_ms_;
    std::chrono::microseconds after_, every_;
    pthread_t target_;
    std::atomic<bool> stop_{false};
    std::chrono::steady_clock::time_point start_;
    rusage ru0_{};
    double cpu0_ = 0;
    std::vector<Frame> frames_;
    std::map<void*, std::string> names_;
    std::thread watchdog_;
};

}  // namespace bench
