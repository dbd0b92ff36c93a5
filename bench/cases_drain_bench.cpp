// Case drain benchmark: N queued cases drained by the case drain to the fake cloud on loopback
// (POST, delivered-cases map, mirror row, compare-and-delete of the record), beside the same
// bodies posted by a plain libcurl loop (a new easy handle per request, reply read), in the same
// run, rounds interleaved and the side that goes first alternating from round to round; then all
// of it again at 10 N and at 100 N. Every round starts from an empty configuration folder whose mirror holds
// the cases as a backup import writes them (the full record with its captures' drawings and
// media, and its vehicle, problem and diagnostic rows; five cases a vehicle, two problems each),
// queued as an import's restored cases are. Figures per size: cases per second of both sides and
// their ratio, and what the drain wrote per case:
//   written   the bytes its write calls handed to files (the delivered-cases map and its
//             journal, the mirror and its log; the process writes no other file meanwhile),
//             and of them those of the mirror: what the program asks the disk to hold;
//   syncs     its calls of fsync, fdatasync and syncfs: each waits for the disk;
//   dirtied   write_bytes of /proc/self/io, the bytes of page cache the kernel charged to the
//             process. It is not what reaches the disk: a write into a cached page charges the
//             whole folio it lies in, however few bytes it changes (one 4 KiB write into a large
//             file can charge more than a megabyte), and a page written again after a flush is
//             charged again. Shown to compare runs on one kernel; 0 when TMPDIR is a tmpfs.
// Then how each figure grows from N to 10 N and to 100 N: a drain whose work grows linearly with
// its cases keeps its figures per case.
// The counting costs each side the same: the file a descriptor names is told once, when it is
// opened (the path the open call was given), and a write call only adds to a counter; both sides
// run with the counting calls in place.
// The folders live under TMPDIR (default /tmp).
//   cases_drain_bench [cases N (default 200)] [rounds per size (default 2)]
//   sizes N, 10 N and 100 N: 200, 2000 and 20000 by default.

#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cases/cloud_env.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/open.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/push_local.hpp"
#include "cases_mirror_workload.hpp"
#include "elements/drawing.hpp"
#include "support/drawing_builders.hpp"
#include "cases_bench_world.hpp"
#include "plain_request.hpp"
#include "support/fake_cloud.hpp"
#include "support/temp_dir.hpp"
#include "util/json.hpp"

namespace crypto = cases::crypto;

namespace {

// The bytes that write calls put into regular files while counting is on: those of the mirror's
// files, and all others; and the calls that wait for the disk.
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_file_bytes{0};
std::atomic<uint64_t> g_mirror_bytes{0};
std::atomic<uint64_t> g_syncs{0};

void count_sync(int result) {
    if (result == 0 && g_counting.load(std::memory_order_relaxed)) g_syncs.fetch_add(1);
}

// What each descriptor opened by path names, set by the open and cleared by the close: the
// writes to it are then counted without a system call of their own. Descriptors that no open
// call made (sockets, pipes) are not files and are not counted.
enum class FdKind : uint8_t { None, File, Mirror };
constexpr int kFdSlots = 1 << 16;
std::atomic<FdKind> g_fd_kind[kFdSlots];

// Notes what the descriptor an open call gave names; returns it.
int note_open(int fd, const char* path, int flags) {
    if (fd < 0 || fd >= kFdSlots) return fd;
    const bool mirror = std::string_view(path).find("/cases-mirror") != std::string_view::npos;
    g_fd_kind[fd].store((flags & O_DIRECTORY) != 0 ? FdKind::None : mirror ? FdKind::Mirror : FdKind::File,
                        std::memory_order_relaxed);
    return fd;
}

void note_close(int fd) {
    if (fd >= 0 && fd < kFdSlots) g_fd_kind[fd].store(FdKind::None, std::memory_order_relaxed);
}

void count_file_write(int fd, ssize_t written) {
    if (written <= 0 || !g_counting.load(std::memory_order_relaxed) || fd < 0 || fd >= kFdSlots) return;
    const FdKind kind = g_fd_kind[fd].load(std::memory_order_relaxed);
    if (kind == FdKind::None) return;
    g_file_bytes.fetch_add(static_cast<uint64_t>(written));
    if (kind == FdKind::Mirror) g_mirror_bytes.fetch_add(static_cast<uint64_t>(written));
}

template <class F>
F next_definition(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The mode argument of an open call, when its flags say it has one.
mode_t open_mode(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

// The open, close, write and sync calls of the whole process (the program's own, SQLite's) come
// here: the executable's definitions take the place of the C library's, which they call.
extern "C" {
int open(const char* path, int flags, ...) {
    static const auto real = next_definition<int (*)(const char*, int, ...)>("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = open_mode(flags, args);
    va_end(args);
    return note_open(real(path, flags, mode), path, flags);
}
// The same call as open on a 64-bit system, under the name SQLite calls.
int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = open_mode(flags, args);
    va_end(args);
    return open(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
    static const auto real = next_definition<int (*)(int, const char*, int, ...)>("openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = open_mode(flags, args);
    va_end(args);
    return note_open(real(dir, path, flags, mode), path, flags);
}
int close(int fd) {
    static const auto real = next_definition<int (*)(int)>("close");
    note_close(fd);
    return real(fd);
}
ssize_t write(int fd, const void* buf, size_t n) {
    static const auto real = next_definition<ssize_t (*)(int, const void*, size_t)>("write");
    const ssize_t r = real(fd, buf, n);
    count_file_write(fd, r);
    return r;
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    static const auto real = next_definition<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    const ssize_t r = real(fd, buf, n, at);
    count_file_write(fd, r);
    return r;
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at) {
    static const auto real = next_definition<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    const ssize_t r = real(fd, buf, n, at);
    count_file_write(fd, r);
    return r;
}
ssize_t writev(int fd, const struct iovec* iov, int count) {
    static const auto real = next_definition<ssize_t (*)(int, const struct iovec*, int)>("writev");
    const ssize_t r = real(fd, iov, count);
    count_file_write(fd, r);
    return r;
}
int fsync(int fd) {
    static const auto real = next_definition<int (*)(int)>("fsync");
    const int r = real(fd);
    count_sync(r);
    return r;
}
int fdatasync(int fd) {
    static const auto real = next_definition<int (*)(int)>("fdatasync");
    const int r = real(fd);
    count_sync(r);
    return r;
}
int syncfs(int fd) noexcept {
    static const auto real = next_definition<int (*)(int)>("syncfs");
    const int r = real(fd);
    count_sync(r);
    return r;
}
}

namespace {

// The page-cache bytes the kernel has charged to this process as written so far (write_bytes).
uint64_t process_dirtied_bytes() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "write_bytes:") return value;
    }
    return 0;
}

// The plain loop: one new handle per request, the same headers the client sends.
bool post_plain(const std::string& url, const std::vector<std::string>& bodies) {
    for (const std::string& body : bodies) {
        std::string reply;
        if (!bench_support::plain_request(url, &body, reply)) return false;
    }
    return true;
}

// The drawing over a screenshot of a diagnosis: the cycle's end markers, a four-cylinder
// engine's markers, the zero and atmospheric lines and a few notes.
cases::JsonTree drawing() {
    using elements::Orientation;
    elements::DrawingState s = elements::DrawingState::empty();
    s.vertical_marker_zero_degrees = test_support::marker(120, Orientation::Vertical, 0);
    s.vertical_marker_720_degrees = test_support::marker(1480, Orientation::Vertical, 720);
    s.engine_config = elements::EngineConfiguration{4, "1, 3, 4, 2"};
    s.transducer_cylinder = 1;
    s.place_cylinder_markers(4);
    s.intermediate_vertical_markers.push_back(test_support::marker(610, Orientation::Vertical, 260));
    s.horizontal_marker_zero_oscilloscope = test_support::marker(640, Orientation::Horizontal);
    s.horizontal_marker_atmospheric_pressure = test_support::marker(600, Orientation::Horizontal);
    s.arrows = {test_support::arrow(700, 200, 640, 420), test_support::arrow(1100, 180, 1010, 380)};
    s.circles = {test_support::circle(590, 380, 80, 60)};
    s.text_boxes = {test_support::text_box("Exhaust valve opens late", 720, 160, elements::FontFamily::SansSerif,
                                           18, util::Rgba8{255, 255, 0, 255})};
    s.authoring_canvas_rect = std::array<float, 4>{0, 0, 1600, 900};
    auto value = util::json::parse_strict(s.to_value().dump());
    return value ? cases::JsonTree::from_value(*value) : cases::JsonTree{};
}

// Case i of n as a backup import writes it into the mirror: the mirror workload's vehicle,
// problem and diagnosis texts, two screenshots with their drawings and, every fourth case, a
// clip.
cases::CaseDetail make_case(const std::string& tag, int i, int n, const cases::JsonTree& drawn) {
    cases::CaseDetail d = bench_cases::make_case(i, bench_cases::vehicles_for(n));
    d.client_uuid = fmt::format("{:08x}-{}-4000-8000-{:012x}", i, tag, i);
    d.created_at = "2026-01-02T03:04:05Z";
    const int items = 2 + (i % 4 == 0 ? 1 : 0);
    for (int k = 0; k < items; ++k) {
        const bool clip = k == 2;
        cases::CaseCaptureDetail cap;
        cap.client_uuid = fmt::format("{:08x}-{}-4001-8000-{:012x}", i, tag, k);
        cap.kind = clip ? "video_clip" : "screenshot";
        if (!clip) cap.annotations = drawn;
        cap.media.push_back({fmt::format("{:08x}-{}-4002-8000-{:012x}", i, tag, k), cap.kind,
                             clip ? std::optional<uint32_t>(4000) : std::nullopt});
        d.captures.push_back(std::move(cap));
    }
    return d;
}

using World = bench_support::CasesWorld;

// Each case written into the mirror as an import writes it (its record, then its vehicle,
// problem and diagnostic rows, in one transaction) and queued as a restored case is; the bodies
// the plain loop posts. Empty on failure.
std::vector<std::string> queue_cases(const std::string& tag, int n) {
    const cases::JsonTree drawn = drawing();
    std::vector<cases::CaseDetail> details;
    details.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) details.push_back(make_case(tag, i, n, drawn));
    auto db = cases::cloud_env()->open_mirror();
    if (!db || !db->exec("BEGIN IMMEDIATE")) return {};
    for (const cases::CaseDetail& d : details) {
        if (!cases::mirror::upsert_case_detail(*db, d) || !cases::mirror::upsert_case_rows(*db, d)) return {};
    }
    if (!db->exec("COMMIT")) return {};
    std::vector<std::string> bodies;
    for (const cases::CaseDetail& d : details) {
        const cases::CasePayload p = cases::sync::payload_of_local_case(d);
        if (!cases::sync::enqueue_case_payload(p)) return {};
        bodies.push_back(*p.to_json());
    }
    return bodies;
}

struct Round {
    double engine_s = 0;
    double plain_s = 0;
    double file_bytes_per_case = 0;
    double mirror_bytes_per_case = 0;  // of the file bytes
    double syncs_per_case = 0;
    double dirtied_bytes_per_case = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 != 0 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

struct SizeFigures {
    double engine_rate = 0;  // cases per second
    double plain_rate = 0;
    double file_bytes_per_case = 0;
    double mirror_bytes_per_case = 0;  // of the file bytes
    double syncs_per_case = 0;
    double dirtied_bytes_per_case = 0;
};

// `rounds` rounds of `n` cases; false when a side did not deliver them all.
bool run_size(int n, int rounds, const crypto::SecretKey& key, test_support::FakeCloud& cloud, SizeFigures& out) {
    std::vector<double> engine, plain, file_bytes, mirror_bytes, syncs, dirtied_bytes;
    for (int r = 0; r < rounds; ++r) {
        World world(key, cloud.base_url());
        const std::vector<std::string> bodies = queue_cases(fmt::format("{:04x}-{:04x}", n % 0x10000, r), n);
        if (bodies.empty()) {
            std::fprintf(stderr, "queueing %d cases failed\n", n);
            return false;
        }
        const size_t before = cloud.case_count();
        bool ok = true;
        Round round;
        auto run_engine = [&] {
            const uint64_t dirtied0 = process_dirtied_bytes();
            g_file_bytes.store(0);
            g_mirror_bytes.store(0);
            g_syncs.store(0);
            g_counting.store(true);
            const auto t0 = std::chrono::steady_clock::now();
            cases::sync::drain_case_outbox();
            round.engine_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            g_counting.store(false);
            round.file_bytes_per_case = static_cast<double>(g_file_bytes.load()) / n;
            round.mirror_bytes_per_case = static_cast<double>(g_mirror_bytes.load()) / n;
            round.syncs_per_case = static_cast<double>(g_syncs.load()) / n;
            round.dirtied_bytes_per_case = static_cast<double>(process_dirtied_bytes() - dirtied0) / n;
        };
        auto run_plain = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            ok = post_plain(cloud.base_url() + "/cases", bodies);
            round.plain_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        };
        if (r % 2 == 0) {
            run_engine();
            run_plain();
        } else {
            run_plain();
            run_engine();
        }
        if (cloud.case_count() - before != static_cast<size_t>(n)) {
            std::fprintf(stderr, "engine delivered %zu of %d\n", cloud.case_count() - before, n);
            return false;
        }
        if (!ok) {
            std::fprintf(stderr, "plain loop failed\n");
            return false;
        }
        std::printf("%6d cases, round %d (%s first): engine %.2f s, plain %.2f s; per case the engine wrote %.0f "
                    "bytes to files (%.0f of them to the mirror) with %.2f syncs, and dirtied %.0f page-cache bytes\n",
                    n, r + 1, r % 2 == 0 ? "engine" : "plain", round.engine_s, round.plain_s, round.file_bytes_per_case,
                    round.mirror_bytes_per_case, round.syncs_per_case, round.dirtied_bytes_per_case);
        std::fflush(stdout);
        engine.push_back(round.engine_s);
        plain.push_back(round.plain_s);
        file_bytes.push_back(round.file_bytes_per_case);
        mirror_bytes.push_back(round.mirror_bytes_per_case);
        syncs.push_back(round.syncs_per_case);
        dirtied_bytes.push_back(round.dirtied_bytes_per_case);
    }
    out.engine_rate = n / median(engine);
    out.plain_rate = n / median(plain);
    out.file_bytes_per_case = median(file_bytes);
    out.mirror_bytes_per_case = median(mirror_bytes);
    out.syncs_per_case = median(syncs);
    out.dirtied_bytes_per_case = median(dirtied_bytes);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;

    test_support::FakeCloud cloud;
    crypto::SecretKey key;
    crypto::random_bytes(key.data(), key.size());
    curl_global_init(CURL_GLOBAL_DEFAULT);

    const int sizes[] = {n, 10 * n, 100 * n};
    SizeFigures figures[3];
    for (int s = 0; s < 3; ++s) {
        if (!run_size(sizes[s], rounds, key, cloud, figures[s])) return 1;
    }
    std::printf("\nmedian of %d rounds per size\n", rounds);
    std::printf("%8s %14s %14s %8s %16s %14s %12s %18s\n", "cases", "engine case/s", "plain case/s", "ratio",
                "written B/case", "of it mirror", "syncs/case", "dirtied B/case");
    for (int s = 0; s < 3; ++s) {
        const SizeFigures& f = figures[s];
        std::printf("%8d %14.1f %14.1f %7.2fx %16.0f %14.0f %12.2f %18.0f\n", sizes[s], f.engine_rate, f.plain_rate,
                    f.plain_rate / f.engine_rate, f.file_bytes_per_case, f.mirror_bytes_per_case, f.syncs_per_case,
                    f.dirtied_bytes_per_case);
    }
    std::printf("(written: bytes handed to write calls; dirtied: write_bytes of /proc/self/io, page-cache bytes the "
                "kernel charged, whole folios per write, not bytes that reached the disk)\n");
    // Growth of a per-case figure from N to 10 N; none when it is 0 at N.
    auto growth = [&](double at_n, double at_10n) {
        return at_n > 0 ? fmt::format("x{:.2f}", at_10n / at_n) : std::string("n/a");
    };
    for (int s = 1; s < 3; ++s) {
        const SizeFigures& a = figures[0];
        const SizeFigures& b = figures[s];
        auto of = [&](double SizeFigures::*field) { return growth(a.*field, b.*field); };
        std::printf("from %d to %d cases, per case: engine time %s, plain %s; written %s (mirror %s, other files %s), "
                    "syncs %s, dirtied %s\n",
                    n, sizes[s], growth(1 / a.engine_rate, 1 / b.engine_rate).c_str(),
                    growth(1 / a.plain_rate, 1 / b.plain_rate).c_str(), of(&SizeFigures::file_bytes_per_case).c_str(),
                    of(&SizeFigures::mirror_bytes_per_case).c_str(),
                    growth(a.file_bytes_per_case - a.mirror_bytes_per_case, b.file_bytes_per_case - b.mirror_bytes_per_case)
                        .c_str(),
                    of(&SizeFigures::syncs_per_case).c_str(), of(&SizeFigures::dirtied_bytes_per_case).c_str());
    }
    if (figures[0].dirtied_bytes_per_case == 0) std::printf("(no page-cache bytes charged: TMPDIR is a tmpfs)\n");
    curl_global_cleanup();
    return 0;
}
