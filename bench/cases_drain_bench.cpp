// Case drain benchmark: queued cases drained to the fake cloud on loopback by the case drain
// (POST, delivered-cases map, mirror row, compare-and-delete of the record), beside the same
// bodies posted by a plain libcurl loop (a new easy handle per request, reply read), in the same
// run, rounds interleaved and the side that goes first alternating from round to round. The
// delivered-cases map starts with the given number of pairs (cases delivered earlier), so that
// the cost of settling a batch can be seen as the map grows; the settle of one batch into the
// map is also timed on its own. Prints per-round and median figures: cases per second (wall),
// CPU seconds of the draining thread, and the ratio of the two sides.
// The outbox, the map and the mirror live in a fresh folder under TMPDIR (default /tmp): on a
// busy disk the deletion of each sent record dominates; TMPDIR=/dev/shm measures the engine.
//   cases_drain_bench [delivered cases (default 1000)] [cases per round (default 512)] [rounds (default 4)]

#include <curl/curl.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cases/cloud_env.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/mirror/open.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "support/fake_cloud.hpp"
#include "support/temp_dir.hpp"

namespace crypto = cases::crypto;

namespace {

struct Figures {
    double wall_s = 0;
    double cpu_s = 0;
};

double thread_cpu_s() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

template <class F>
Figures measure(F&& f) {
    const double cpu0 = thread_cpu_s();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    Figures out;
    out.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    out.cpu_s = thread_cpu_s() - cpu0;
    return out;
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

cases::CasePayload make_case(int round, int i) {
    cases::CasePayload p;
    p.client_uuid = fmt::format("bench-{}-{:05}", round, i);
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int delivered = argc > 1 ? std::max(0, std::atoi(argv[1])) : 1000;
    const int n = argc > 2 ? std::max(1, std::atoi(argv[2])) : 512;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 4;

    test_support::TempDir home;
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    test_support::FakeCloud cloud;
    crypto::SecretKey key;
    crypto::random_bytes(key.data(), key.size());
    const std::string base = cloud.base_url();
    cases::CloudEnv env;
    env.account = [base] { return cases::api::CloudAccount{base, "bench-token"}; };
    env.seal = [key](crypto::ByteView b) { return std::optional<crypto::Bytes>(crypto::seal_with(key, b)); };
    env.unseal = [key](crypto::ByteView b) { return crypto::unseal_with(key, b); };
    env.media_key = [key] { return std::optional<crypto::SecretKey>(key); };
    const auto config = home / "config" / "Quorvalen" / "config";
    auto guard = std::make_shared<cases::mirror::MirrorOpenGuard>();
    env.open_mirror = [config, key, guard] {
        crypto::CaseDataKey k;
        k.state = crypto::DataKeyState::Loaded;
        k.key = key;
        return cases::mirror::open_mirror_in(config, k, *guard);
    };
    cases::set_cloud_env(std::move(env));
    curl_global_init(CURL_GLOBAL_DEFAULT);

    // Cases delivered before: uuid and server id shaped like the real ones.
    {
        cases::sync::DeliveredMap earlier;
        for (int i = 0; i < delivered; ++i) {
            earlier.emplace(fmt::format("{:08x}-0000-4000-8000-{:012x}", i, i), fmt::format("srv-{:08}", i));
        }
        const auto path = cases::sync::delivered_path();
        if (!path || !cases::sync::write_json_map_atomic(*path, earlier)) {
            std::fprintf(stderr, "delivered map not written\n");
            return 1;
        }
    }

    std::vector<double> eng_wall, eng_cpu, plain_wall, plain_cpu, settle_ms;
    for (int r = 0; r < rounds; ++r) {
        std::vector<std::string> bodies;
        for (int i = 0; i < n; ++i) {
            const cases::CasePayload p = make_case(r, i);
            if (!cases::sync::enqueue_case_payload(p)) {
                std::fprintf(stderr, "enqueue failed\n");
                return 1;
            }
            bodies.push_back(*p.to_json());
        }
        const size_t before = cloud.case_count();
        bool ok = true;
        Figures e, p;
        auto engine = [&] { e = measure([] { cases::sync::drain_case_outbox(); }); };
        auto plain = [&] { p = measure([&] { ok = post_plain(base + "/cases", bodies); }); };
        if (r % 2 == 0) {
            engine();
            plain();
        } else {
            plain();
            engine();
        }
        if (cloud.case_count() - before != static_cast<size_t>(n)) {
            std::fprintf(stderr, "engine delivered %zu of %d\n", cloud.case_count() - before, n);
            return 1;
        }
        if (!ok) {
            std::fprintf(stderr, "plain loop failed\n");
            return 1;
        }
        // One batch settled into the map alone (pairs of cases that are not queued).
        std::vector<std::pair<std::string, std::string>> pairs;
        for (int i = 0; i < n; ++i) pairs.emplace_back(fmt::format("settle-{}-{}", r, i), fmt::format("srv-s-{}-{}", r, i));
        const Figures s = measure([&] { cases::sync::mark_cases_delivered(pairs); });
        eng_wall.push_back(e.wall_s);
        eng_cpu.push_back(e.cpu_s);
        plain_wall.push_back(p.wall_s);
        plain_cpu.push_back(p.cpu_s);
        settle_ms.push_back(s.wall_s * 1000.0);
        std::printf("round %d (%s first): engine %.3f s (cpu %.3f s), plain %.3f s (cpu %.3f s), settle %.2f ms\n", r + 1,
                    r % 2 == 0 ? "engine" : "plain", e.wall_s, e.cpu_s, p.wall_s, p.cpu_s, s.wall_s * 1000.0);
    }
    const double ew = median(eng_wall), ec = median(eng_cpu), pw = median(plain_wall), pc = median(plain_cpu);
    std::printf("\n%d cases delivered before, %d cases per round, median of %d rounds\n", delivered, n, rounds);
    std::printf("%-12s %12s %12s\n", "", "cases/s", "CPU s");
    std::printf("%-12s %12.1f %12.3f\n", "engine", n / ew, ec);
    std::printf("%-12s %12.1f %12.3f\n", "plain curl", n / pw, pc);
    std::printf("ratio (engine / plain): wall %.2fx, CPU %.2fx\n", ew / pw, pc > 0 ? ec / pc : 0.0);
    std::printf("settle of one batch into the map: %.2f ms\n", median(settle_ms));
    curl_global_cleanup();
    return 0;
}
