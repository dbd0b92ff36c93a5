// Case drain benchmark: N queued cases (each also a row of the mirror, as saved cases are)
// drained by the case drain to the fake cloud on loopback (POST, delivered-cases map, mirror
// row, compare-and-delete of the record), beside the same bodies posted by a plain libcurl loop
// (a new easy handle per request, reply read), in the same run, rounds interleaved and the side
// that goes first alternating from round to round; then all of it again at 10 N. Every round
// starts from an empty configuration folder. Figures per size: cases per second of both sides
// and their ratio, and two counts of what the drain wrote per case: the bytes its write calls
// put into files ("file bytes": the delivered-cases map and its journal, the mirror; the
// process writes no other file meanwhile), and the bytes the kernel counted as written to the
// disk ("disk bytes", write_bytes of /proc/self/io: a page written again after the kernel
// flushed it counts again, so a longer run counts somewhat more for the same writes). Then how
// each figure grows from N to 10 N: a drain whose writes grow linearly with its cases keeps its
// bytes per case.
// The folders live under TMPDIR (default /tmp), which must be a disk for the disk bytes: tmpfs
// counts none.
//   cases_drain_bench [cases N (default 2000)] [rounds per size (default 2)]

#include <curl/curl.h>
#include <dlfcn.h>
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
#include "cases/mirror/open.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "support/fake_cloud.hpp"
#include "support/temp_dir.hpp"

namespace crypto = cases::crypto;

namespace {

// The bytes that write calls put into regular files while counting is on: those of the mirror's
// files, and all others.
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_file_bytes{0};
std::atomic<uint64_t> g_mirror_bytes{0};

void count_file_write(int fd, ssize_t written) {
    if (written <= 0 || !g_counting.load(std::memory_order_relaxed)) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    g_file_bytes.fetch_add(static_cast<uint64_t>(written));
    char path[4096];
    const ssize_t n = ::readlink(fmt::format("/proc/self/fd/{}", fd).c_str(), path, sizeof path - 1);
    if (n > 0 && std::string_view(path, static_cast<size_t>(n)).find("/cases-mirror") != std::string_view::npos) {
        g_mirror_bytes.fetch_add(static_cast<uint64_t>(written));
    }
}

template <class F>
F next_definition(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// The write calls of the whole process (the program's own, SQLite's) come here: the executable's
// definitions take the place of the C library's, which they call.
extern "C" {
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
}

namespace {

// Bytes this process has caused to be written to storage so far (dirtied pages).
uint64_t process_write_bytes() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "write_bytes:") return value;
    }
    return 0;
}

size_t collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

// The plain loop: one new handle per request, the same headers the client sends.
bool post_plain(const std::string& url, const std::vector<std::string>& bodies) {
    for (const std::string& body : bodies) {
        CURL* c = curl_easy_init();
        std::string reply;
        curl_slist* h = nullptr;
        h = curl_slist_append(h, "Content-Type: application/json");
        h = curl_slist_append(h, "Authorization: Bearer bench-token");
        h = curl_slist_append(h, "Expect:");
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 15000L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        const CURLcode rc = curl_easy_perform(c);
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(h);
        curl_easy_cleanup(c);
        if (rc != CURLE_OK || status >= 400 || reply.empty()) return false;
    }
    return true;
}

cases::CasePayload make_case(const std::string& tag, int i) {
    cases::CasePayload p;
    p.client_uuid = fmt::format("{:08x}-{}-4000-8000-{:012x}", i, tag, i);
    p.status = "saved";
    p.plate = fmt::format("BEN{:04}", i % 10000);
    p.vehicle_make = "Fiat";
    p.vehicle_model = "Uno";
    p.symptom = "falha na partida a frio";
    p.captures.push_back({"cap-" + p.client_uuid, "screenshot",
                          R"({"markers":[{"x":10,"y":20,"label":"0°"},{"x":300,"y":20,"label":"180°"}],"arrows":[]})",
                          "2026-01-02T03:04:05Z"});
    return p;
}

// A fresh configuration folder and mirror under the data key, with the account of the fake.
class World {
public:
    World(const crypto::SecretKey& key, const std::string& base) {
        ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        cases::CloudEnv env;
        env.account = [base] { return cases::api::CloudAccount{base, "bench-token"}; };
        env.seal = [key](crypto::ByteView b) { return std::optional<crypto::Bytes>(crypto::seal_with(key, b)); };
        env.unseal = [key](crypto::ByteView b) { return crypto::unseal_with(key, b); };
        env.media_key = [key] { return std::optional<crypto::SecretKey>(key); };
        env.open_mirror = [config = home_ / "config" / "Quorvalen" / "config", key, guard = guard_] {
            crypto::CaseDataKey k;
            k.state = crypto::DataKeyState::Loaded;
            k.key = key;
            return cases::mirror::open_mirror_in(config, k, *guard);
        };
        cases::set_cloud_env(std::move(env));
    }
    ~World() { cases::set_cloud_env(cases::CloudEnv::system()); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

private:
    test_support::TempDir home_;
    std::shared_ptr<cases::mirror::MirrorOpenGuard> guard_ = std::make_shared<cases::mirror::MirrorOpenGuard>();
};

// Each case saved in the mirror and queued; the bodies the plain loop posts. Empty on failure.
std::vector<std::string> queue_cases(const std::string& tag, int n) {
    std::vector<std::string> bodies;
    auto db = cases::cloud_env()->open_mirror();
    if (!db || !db->exec("BEGIN")) return {};
    for (int i = 0; i < n; ++i) {
        cases::CaseDetail d;
        d.client_uuid = make_case(tag, i).client_uuid;
        d.status = "saved";
        if (!cases::mirror::upsert_case_detail(*db, d)) return {};
    }
    if (!db->exec("COMMIT")) return {};
    for (int i = 0; i < n; ++i) {
        const cases::CasePayload p = make_case(tag, i);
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
    double disk_bytes_per_case = 0;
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
    double disk_bytes_per_case = 0;
};

// `rounds` rounds of `n` cases; false when a side did not deliver them all.
bool run_size(int n, int rounds, const crypto::SecretKey& key, test_support::FakeCloud& cloud, SizeFigures& out) {
    std::vector<double> engine, plain, file_bytes, mirror_bytes, disk_bytes;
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
            const uint64_t disk0 = process_write_bytes();
            g_file_bytes.store(0);
            g_mirror_bytes.store(0);
            g_counting.store(true);
            const auto t0 = std::chrono::steady_clock::now();
            cases::sync::drain_case_outbox();
            round.engine_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            g_counting.store(false);
            round.file_bytes_per_case = static_cast<double>(g_file_bytes.load()) / n;
            round.mirror_bytes_per_case = static_cast<double>(g_mirror_bytes.load()) / n;
            round.disk_bytes_per_case = static_cast<double>(process_write_bytes() - disk0) / n;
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
        std::printf("%6d cases, round %d (%s first): engine %.2f s, plain %.2f s, engine wrote per case %.0f file "
                    "bytes (%.0f of them to the mirror) and %.0f disk bytes\n",
                    n, r + 1, r % 2 == 0 ? "engine" : "plain", round.engine_s, round.plain_s, round.file_bytes_per_case,
                    round.mirror_bytes_per_case, round.disk_bytes_per_case);
        std::fflush(stdout);
        engine.push_back(round.engine_s);
        plain.push_back(round.plain_s);
        file_bytes.push_back(round.file_bytes_per_case);
        mirror_bytes.push_back(round.mirror_bytes_per_case);
        disk_bytes.push_back(round.disk_bytes_per_case);
    }
    out.engine_rate = n / median(engine);
    out.plain_rate = n / median(plain);
    out.file_bytes_per_case = median(file_bytes);
    out.mirror_bytes_per_case = median(mirror_bytes);
    out.disk_bytes_per_case = median(disk_bytes);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;

    test_support::FakeCloud cloud;
    crypto::SecretKey key;
    crypto::random_bytes(key.data(), key.size());
    curl_global_init(CURL_GLOBAL_DEFAULT);

    const int sizes[] = {n, 10 * n};
    SizeFigures figures[2];
    for (int s = 0; s < 2; ++s) {
        if (!run_size(sizes[s], rounds, key, cloud, figures[s])) return 1;
    }
    std::printf("\nmedian of %d rounds per size\n", rounds);
    std::printf("%8s %14s %14s %8s %16s %16s %16s\n", "cases", "engine case/s", "plain case/s", "ratio",
                "file bytes/case", "of it mirror", "disk bytes/case");
    for (int s = 0; s < 2; ++s) {
        const SizeFigures& f = figures[s];
        std::printf("%8d %14.1f %14.1f %7.2fx %16.0f %16.0f %16.0f\n", sizes[s], f.engine_rate, f.plain_rate,
                    f.plain_rate / f.engine_rate, f.file_bytes_per_case, f.mirror_bytes_per_case, f.disk_bytes_per_case);
    }
    auto growth = [&](double SizeFigures::*field) { return figures[1].*field / std::max(1.0, figures[0].*field); };
    std::printf("from %d to %d cases: engine time per case x%.2f, plain x%.2f; per case: file bytes x%.2f (mirror "
                "x%.2f, other files x%.2f), disk bytes x%.2f\n",
                n, 10 * n, figures[0].engine_rate / figures[1].engine_rate, figures[0].plain_rate / figures[1].plain_rate,
                growth(&SizeFigures::file_bytes_per_case), growth(&SizeFigures::mirror_bytes_per_case),
                (figures[1].file_bytes_per_case - figures[1].mirror_bytes_per_case) /
                    std::max(1.0, figures[0].file_bytes_per_case - figures[0].mirror_bytes_per_case),
                growth(&SizeFigures::disk_bytes_per_case));
    if (figures[0].disk_bytes_per_case == 0) std::printf("(no disk bytes counted: TMPDIR is not on a disk)\n");
    curl_global_cleanup();
    return 0;
}
