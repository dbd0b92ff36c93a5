// A small in-process mutation loop around LLVMFuzzerTestOneInput, for where AFL++ cannot run:
//   fuzz_<name> <seed folder> <seconds> [random seed]
// Every seed file runs once as it is; then, until the time is up, a seed (or an input that was
// kept) is mutated (bit flips, byte changes, interesting values, insertions, deletions, splices
// of two inputs, repeated chunks) and run. Inputs are kept at random to widen the pool. A fault
// found by the sanitizers aborts the process with their report, and an input that runs for more
// than 10 s counts as a hang; either way the input is written to "fuzz-crash-<name>.bin" in the
// current folder first.

#include <chrono>
#include <csignal>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Present when the sanitizers are linked in: called before they end the process on a fault.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)(void));

namespace {

using Bytes = std::vector<uint8_t>;

std::string g_crash_file;
Bytes g_current;

void save_current() {
    std::ofstream out(g_crash_file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(g_current.data()), static_cast<std::streamsize>(g_current.size()));
}

void run(const Bytes& b) {
    g_current = b;
    ::alarm(10);  // a watchdog for inputs that never finish
    LLVMFuzzerTestOneInput(b.data(), b.size());
}

Bytes mutate(const std::vector<Bytes>& pool, std::mt19937_64& rng) {
    auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
    Bytes b = pool[pick(pool.size())];
    const int steps = 1 + static_cast<int>(pick(8));
    static const uint8_t kInteresting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x10, 0x20, 0x40, '"', '{', '[', ',', ':', '0', '9', '-'};
    for (int s = 0; s < steps; ++s) {
        switch (pick(9)) {
            case 0:
                if (!b.empty()) b[pick(b.size())] ^= static_cast<uint8_t>(1u << pick(8));
                break;
            case 1:
                if (!b.empty()) b[pick(b.size())] = static_cast<uint8_t>(rng());
                break;
            case 2:
                if (!b.empty()) b[pick(b.size())] = kInteresting[pick(sizeof kInteresting)];
                break;
            case 3: b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)), kInteresting[pick(sizeof kInteresting)]); break;
            case 4:
                if (!b.empty()) {
                    const size_t at = pick(b.size());
                    const size_t n = 1 + pick(std::min<size_t>(16, b.size() - at));
                    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
                }
                break;
            case 5: {  // splice another input in
                const Bytes& other = pool[pick(pool.size())];
                if (other.empty()) break;
                const size_t from = pick(other.size());
                const size_t n = 1 + pick(other.size() - from);
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)), other.begin() + static_cast<std::ptrdiff_t>(from),
                         other.begin() + static_cast<std::ptrdiff_t>(from + n));
                break;
            }
            case 6: {  // repeat a chunk
                if (b.empty() || b.size() > 1 << 20) break;
                const size_t at = pick(b.size());
                const size_t n = 1 + pick(std::min<size_t>(64, b.size() - at));
                Bytes chunk(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
                for (size_t r = 1 + pick(64); r > 0; --r) b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
                break;
            }
            case 7:  // a 16-, 32- or 64-bit field set to an edge value
                if (b.size() >= 8) {
                    const size_t at = pick(b.size() - 7);
                    const uint64_t v = pick(2) ? ~uint64_t{0} >> pick(64) : uint64_t{1} << pick(64);
                    const size_t width = size_t{2} << pick(3);
                    for (size_t i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
                }
                break;
            default:  // truncate
                if (!b.empty()) b.resize(pick(b.size()));
                break;
        }
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <seed folder> <seconds> [random seed]\n", argv[0]);
        return 2;
    }
    const std::string name = std::filesystem::path(argv[0]).filename().string();
    g_crash_file = "fuzz-crash-" + name + ".bin";
    std::vector<Bytes> pool;
    for (const auto& e : std::filesystem::directory_iterator(argv[1])) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        pool.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (pool.empty()) pool.emplace_back();
    const double seconds = std::atof(argv[2]);
    std::mt19937_64 rng(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : std::random_device{}());
    // The input that faulted is saved before the process ends.
    if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(save_current);
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGALRM}) {
        std::signal(sig, [](int s) {
            save_current();
            std::_Exit(128 + s);
        });
    }

    for (const auto& seed : pool) run(seed);
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::duration<double>(seconds);
    uint64_t runs = pool.size();
    while (std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < 64; ++i) {
            Bytes b = mutate(pool, rng);
            run(b);
            ++runs;
            if (pool.size() < 4096 && rng() % 256 == 0) pool.push_back(std::move(b));
        }
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %llu runs in %.0f s, no fault\n", name.c_str(), static_cast<unsigned long long>(runs), took);
    return 0;
}
