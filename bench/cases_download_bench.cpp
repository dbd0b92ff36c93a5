// Download benchmark: the download that the switch to local-only storage with the cloud copy
// deleted runs first (the vehicle list, every vehicle's detail, every case's copy filed into the
// mirror), N cases on the fake cloud on loopback, while D deletions of other cases wait in the
// delete outbox (queued while the download runs, as deletions made in the browser meanwhile are:
// the fake holds the first vehicle detail until they are written). Beside it, a plain libcurl
// loop asks the same list, details and copies (a new easy handle per request, reply read), the
// same deletions written at the same moment. The two alternate round by round in one run, the
// side that goes first alternating; then all of it again at 10 N and at 100 N. Figures per size:
// the wall time and processor time of each side, their ratio, and how each grows from N to 10 N
// and to 100 N (a download whose work grows linearly with its cases keeps its time per case).
// The folders live under TMPDIR (default /tmp).
//   cases_download_bench [cases N (default 200)] [deletions D (default 500)] [rounds (default 2)]

#include <curl/curl.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cases/cloud_env.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/mirror/open.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/hydrate.hpp"
#include "cases/sync/media_side.hpp"
#include "cases_bench_world.hpp"
#include "plain_request.hpp"
#include "support/fake_cloud.hpp"
#include "support/temp_dir.hpp"

namespace crypto = cases::crypto;

namespace {

constexpr int kPerVehicle = 5;

double cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return secs(u.ru_utime) + secs(u.ru_stime);
}

std::string vehicle_id(int v) { return fmt::format("veh-{}", v); }
std::string case_id(int i) { return fmt::format("srv-{}", i); }
std::string case_uuid(int i) { return fmt::format("{:08x}-0000-4000-8000-{:012x}", i, i); }

// The cloud of one round: N cases, kPerVehicle a vehicle, one problem each; each case's copy with
// a drawing the size a diagnosis has. Its first vehicle detail is held until the deletions of D
// other cases are queued here.
void fill(test_support::FakeCloud& cloud, int n, int deletions) {
    const nlohmann::json drawing = {{"arrows", nlohmann::json::array({{{"x0", 700}, {"y0", 200}, {"x1", 640}, {"y1", 420}}})},
                                    {"textBoxes", nlohmann::json::array({{{"text", "Exhaust valve opens late"}}})}};
    const int vehicles = (n + kPerVehicle - 1) / kPerVehicle;
    cloud.set_vehicle_page_size(static_cast<size_t>(vehicles) + 1);
    for (int v = 0; v < vehicles; ++v) {
        const std::string plate = fmt::format("BNC{:04}", v);
        nlohmann::json diagnostics = nlohmann::json::array();
        for (int i = v * kPerVehicle; i < std::min(n, (v + 1) * kPerVehicle); ++i) {
            diagnostics.push_back({{"externalId", case_id(i)}, {"clientUuid", case_uuid(i)}, {"symptom", "rattle"}});
            const nlohmann::json copy = {
                {"externalId", case_id(i)}, {"clientUuid", case_uuid(i)}, {"status", "saved"}, {"plate", plate},
                {"problemClientUuid", fmt::format("prob-{}", v)}, {"symptom", "rattle at idle"},
                {"conclusion", "belt replaced"}, {"vehicleKm", 120000}, {"vehicleDistanceUnit", "KM"},
                {"captures", nlohmann::json::array({{{"clientUuid", fmt::format("cap-{}", i)}, {"kind", "screenshot"},
                                                     {"annotations", drawing}, {"media", nlohmann::json::array()}}})}};
            cloud.put_case_detail(case_id(i), copy.dump());
        }
        const nlohmann::json problem = {{"externalId", fmt::format("p-{}", v)}, {"clientUuid", fmt::format("prob-{}", v)},
                                        {"status", "open"}, {"diagnostics", diagnostics}};
        cloud.put_vehicle({{"externalId", vehicle_id(v)}, {"plate", plate}},
                          nlohmann::json{{"externalId", vehicle_id(v)}, {"plate", plate}, {"problems", {problem}}});
    }
    test_support::FakeCloud::Reply first;
    first.apply = true;
    first.hold = [deletions] {
        for (int d = 0; d < deletions; ++d) {
            (void)cases::sync::write_tombstone({cases::sync::CaseTombstone{fmt::format("gone-{}", d), fmt::format("srv-gone-{}", d)}});
        }
    };
    cloud.script("GET", "/cases/vehicles/" + vehicle_id(0), first);
}

using World = bench_support::CasesWorld;

bool get_plain(const std::string& url, std::string& reply) { return bench_support::plain_request(url, nullptr, reply); }

// The plain loop: the list, then each vehicle's detail, then each case's copy.
bool download_plain(const std::string& base, int n) {
    std::string list;
    if (!get_plain(base + "/cases/vehicles?page=0", list)) return false;
    const int vehicles = (n + kPerVehicle - 1) / kPerVehicle;
    for (int v = 0; v < vehicles; ++v) {
        std::string detail;
        if (!get_plain(base + "/cases/vehicles/" + vehicle_id(v), detail)) return false;
    }
    for (int i = 0; i < n; ++i) {
        std::string copy;
        if (!get_plain(base + "/cases/" + case_id(i), copy)) return false;
    }
    return true;
}

struct Figures {
    double seconds = 0;
    double cpu = 0;
    bool ok = false;
};

Figures round_of(bool ours, int n, int deletions, const crypto::SecretKey& key) {
    test_support::FakeCloud cloud;
    fill(cloud, n, deletions);
    World world(key, cloud.base_url());
    Figures f;
    const double cpu0 = cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    if (ours) {
        auto [tx, rx] = util::make_channel<cases::sync::HydrateReport>();
        cases::sync::hydrate_local_store(tx, std::make_shared<std::atomic<bool>>(false));
        for (auto r = rx.try_recv(); r.has_value(); r = rx.try_recv()) {
            if (const auto* done = std::get_if<cases::sync::HydrateDone>(&*r.value)) f.ok = done->total == static_cast<uint32_t>(n);
        }
    } else {
        f.ok = download_plain(cloud.base_url(), n);
    }
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    f.cpu = cpu_seconds() - cpu0;
    return f;
}

struct Series {
    std::vector<double> seconds, cpu;
    void add(const Figures& f) {
        seconds.push_back(f.seconds);
        cpu.push_back(f.cpu);
    }
    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int n = std::max(1, argc > 1 ? std::atoi(argv[1]) : 200);
    const int deletions = std::max(0, argc > 2 ? std::atoi(argv[2]) : 500);
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 2);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    cases::sync::set_media_side({});
    crypto::SecretKey key;
    crypto::random_bytes(key.data(), key.size());
    std::printf("download of N cases (%d a vehicle) with %d deletions waiting; %d rounds a size\n", kPerVehicle,
                deletions, rounds);
    std::printf("%8s %12s %12s %12s %12s %8s %8s\n", "cases", "ours s", "ours cpu s", "plain s", "plain cpu s",
                "time x", "cpu x");
    std::vector<std::pair<int, double>> per_case;
    for (const int size : {n, 10 * n, 100 * n}) {
        Series ours, plain;
        for (int r = 0; r < rounds; ++r) {
            const bool ours_first = r % 2 == 0;
            for (const bool side : {ours_first, !ours_first}) {
                const Figures f = round_of(side, size, deletions, key);
                if (!f.ok) {
                    std::fprintf(stderr, "%s download of %d cases failed\n", side ? "our" : "the plain", size);
                    return 1;
                }
                (side ? ours : plain).add(f);
            }
        }
        const double os = Series::median(ours.seconds), oc = Series::median(ours.cpu);
        const double ps = Series::median(plain.seconds), pc = Series::median(plain.cpu);
        std::printf("%8d %12.3f %12.3f %12.3f %12.3f %8.2f %8.2f\n", size, os, oc, ps, pc, ps > 0 ? os / ps : 0,
                    pc > 0 ? oc / pc : 0);
        per_case.emplace_back(size, os / size);
    }
    std::printf("time per case, ours: ");
    for (const auto& [size, t] : per_case) std::printf("%d: %.3f ms  ", size, t * 1e3);
    std::printf("\ngrowth of the time per case: 10 N %.2fx, 100 N %.2fx\n", per_case[1].second / per_case[0].second,
                per_case[2].second / per_case[0].second);
    curl_global_cleanup();
    return 0;
}
