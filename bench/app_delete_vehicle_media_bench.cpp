// Deleting a vehicle of many diagnostics while the media cache holds many items: the files part
// of the deletion (remove_diagnostic_files: queued uploads, media outbox items, cached media of
// the diagnostics' cases and server ids, the delivered-cases map), which walks the cache's index
// under its lock, and once the whole deletion (tombstones, mirror rows, then those files). Each
// diagnostic has two cached items, one kept here only under its case, one downloaded under its
// server id; the other items belong to other cases. Beside it, the floor: one walk of the index
// under its lock that looks at every entry and removes nothing; and once, the peer: the cached
// media alone removed with a walk per diagnostic by case and another by server id, as deletions
// did before. Printed: times, how many times
// the deletion took the index lock, and that exactly the vehicle's items left the cache. Wall
// times include waits for the disk (each removed item is two files), which vary with what else
// the machine writes; the CPU time of the deleting thread shows what the walks cost.
//
// Usage: app_delete_vehicle_media_bench [cached items (default 20,000)] [diagnostics (default 200)]
//                                       [rounds (default 5)]
//   10x and 100x of the items: 200000 and 2000000.
// The folders live in a fresh folder under TMPDIR (default /tmp), removed at the end.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/browser/deletes.hpp"
#include "cases/cloud_env.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/media/cache.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "support/crash_child_env.hpp"
#include "support/private_home.hpp"

namespace fs = std::filesystem;
namespace crypto = cases::crypto;
namespace mc = cases::media_cache;

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of this thread: what the deletion computed, apart from its waits for the disk.
double cpu_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::string case_of(int d) { return fmt::format("vehicle-case-{}", d); }
std::string server_of(int d) { return fmt::format("srv-d{}", d); }

// Stages and commits the items with one commit. Nothing here reads the data files: they hold a
// few bytes, not sealed.
bool commit(const std::vector<mc::CacheMeta>& metas) {
    auto index = mc::lock_index();
    if (!index) return false;
    std::vector<std::pair<mc::CacheMeta, fs::path>> staged;
    staged.reserve(metas.size());
    for (const mc::CacheMeta& m : metas) {
        auto file = mc::temp_path((*index)->folder, m.media_client_uuid, m.content_type);
        if (!file) return false;
        std::ofstream(*file, std::ios::binary) << "sealed";
        staged.emplace_back(m, std::move(*file));
    }
    for (const auto& committed : mc::commit_many(**index, staged)) {
        if (!committed) return false;
    }
    return true;
}

mc::CacheMeta item(std::string id, std::string case_id, std::optional<std::string> server_id, bool local_only) {
    return mc::meta_from_media({std::move(id), std::move(case_id), "cap", "screenshot", "image/png", std::nullopt},
                               std::move(server_id), local_only);
}

// The items of other cases: all but two per diagnostic of the vehicle.
bool fill_others(size_t items, int diagnostics) {
    std::vector<mc::CacheMeta> metas;
    const size_t others = items > static_cast<size_t>(2 * diagnostics) ? items - 2 * diagnostics : 0;
    for (size_t i = 0; i < others; ++i) {
        metas.push_back(item(fmt::format("other-{}", i), fmt::format("other-case-{}", i / 3),
                             fmt::format("srv-other-{}", i / 3), i % 2 == 0));
    }
    return commit(metas);
}

// The vehicle: its diagnostics' rows in the mirror and two cached items each.
bool fill_vehicle(int diagnostics) {
    std::vector<mc::CacheMeta> metas;
    for (int d = 0; d < diagnostics; ++d) {
        metas.push_back(item(fmt::format("v-local-{}", d), case_of(d), std::nullopt, true));
        metas.push_back(item(fmt::format("v-down-{}", d), "", server_of(d), false));
    }
    if (!commit(metas)) return false;
    auto db = cases::cloud_env()->open_mirror();
    if (!db || !db->exec("BEGIN")) return false;
    cases::VehicleDetail v;
    v.external_id = "srv-v";
    v.plate = "BEN1A23";
    cases::ProblemView p;
    p.external_id = "prob-v";
    p.client_uuid = "prob-v";
    p.label = "noise";
    p.status = "open";
    for (int d = 0; d < diagnostics; ++d) {
        p.diagnostics.push_back({.external_id = server_of(d), .client_uuid = case_of(d)});
        cases::CaseDetail c;
        c.client_uuid = case_of(d);
        c.external_id = server_of(d);
        c.status = "saved";
        c.plate = "BEN1A23";
        if (!cases::mirror::upsert_case_detail(*db, c)) return false;
    }
    v.problems.push_back(p);
    if (!cases::mirror::upsert_vehicle(*db, {{.external_id = "srv-v", .plate = "BEN1A23"}})) return false;
    if (!cases::mirror::store_vehicle_detail_on(*db, v)) return false;
    return db->exec("COMMIT").has_value();
}

struct Left {
    size_t vehicle = 0;
    size_t others = 0;
};
Left left_in_cache() {
    Left out;
    auto index = mc::lock_index();
    if (!index) return out;
    for (const auto& [id, e] : (*index)->entries) (id.starts_with("v-") ? out.vehicle : out.others)++;
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const size_t items = argc > 1 ? static_cast<size_t>(std::max(1L, std::atol(argv[1]))) : 20'000;
    const int diagnostics = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    // A private configuration, data and cache folder, removed at the end.
    const test_support::PrivateHome home;
    crypto::ensure_sodium();
    crypto::SecretKey key;
    crypto::random_bytes(key.data(), key.size());
    cases::CloudEnv env = test_support::keyed_cloud_env(key);
    env.account = [] { return std::optional<cases::api::CloudAccount>(); };
    cases::set_cloud_env(std::move(env));

    int status = 0;
    const auto f0 = Clock::now();
    if (!fill_others(items, diagnostics)) {
        std::fprintf(stderr, "the cache could not be filled\n");
        return 1;
    }
    const double fill_s = std::chrono::duration<double>(Clock::now() - f0).count();
    auto shared = std::make_shared<cases::mirror::SharedMirror>();
    if (auto db = cases::cloud_env()->open_mirror()) shared->connection = std::move(*db);

    std::vector<double> files_ms, floor_ms;
    uint64_t locks = 0;
    bool exact = true;
    double whole_ms = 0;
    double peer_ms = 0, peer_cpu_ms = 0;
    std::vector<double> files_cpu_ms;
    bool peer_exact = false;
    for (int r = 0; r <= rounds + 1; ++r) {
        if (!fill_vehicle(diagnostics)) {
            std::fprintf(stderr, "the vehicle could not be stored\n");
            status = 1;
            break;
        }
        std::vector<app::DiagnosticDeletion> deletions;
        for (const std::string& id : app::vehicle_diagnostic_ids(shared, "srv-v")) {
            if (auto d = app::resolve_deletion(shared, id)) deletions.push_back(std::move(*d));
        }
        if (deletions.size() != static_cast<size_t>(diagnostics)) {
            std::fprintf(stderr, "%zu diagnostics found, %d stored\n", deletions.size(), diagnostics);
            status = 1;
            break;
        }
        const Left before = left_in_cache();
        const uint64_t locks0 = mc::index_locks_on_this_thread();
        const auto t0 = Clock::now();
        const double c0 = cpu_ms();
        if (r == 0) {
            // The peer, once: the cache part alone done as a walk of the index per diagnostic by
            // case and another by server id, each under its own hold of the lock.
            for (const app::DiagnosticDeletion& d : deletions) {
                if (d.client_uuid) mc::evict_case_media(*d.client_uuid);
                if (!d.server_id) continue;
                auto index = mc::lock_index();
                std::vector<std::string> ids;
                for (const auto& [id, e] : (*index)->entries) {
                    if (e.case_external_id() == *d.server_id && !e.local_only) ids.push_back(id);
                }
                for (const std::string& id : ids) (void)mc::remove_entry(**index, id);
            }
            peer_ms = ms(Clock::now() - t0);
            peer_cpu_ms = cpu_ms() - c0;
            peer_exact = left_in_cache().vehicle == 0;
            continue;
        }
        if (r <= rounds) {
            app::remove_diagnostic_files(deletions);
            files_ms.push_back(ms(Clock::now() - t0));
            files_cpu_ms.push_back(cpu_ms() - c0);
            locks += mc::index_locks_on_this_thread() - locks0;
        } else if (!app::delete_everywhere(shared, deletions, "srv-v")) {
            std::fprintf(stderr, "the deletion failed\n");
            status = 1;
        } else {
            whole_ms = ms(Clock::now() - t0);
        }
        const Left after = left_in_cache();
        exact = exact && before.vehicle == static_cast<size_t>(2 * diagnostics) && after.vehicle == 0 &&
                after.others == before.others;
        // The floor: one walk of the same index under its lock.
        const auto w0 = Clock::now();
        {
            auto index = mc::lock_index();
            size_t seen = 0;
            for (const auto& [id, e] : (*index)->entries) seen += e.case_client_uuid() == std::string_view("none");
            if (seen != 0) std::printf("?");
        }
        floor_ms.push_back(ms(Clock::now() - w0));
    }
    if (status == 0) {
        std::printf("deleting a vehicle of %d diagnostics, %zu items cached (filled in %.1f s), %d rounds\n", diagnostics,
                    items, fill_s, rounds);
        std::printf("  files of the deletion: median %8.2f ms, CPU %8.2f ms; index lock taken %.1f times per deletion\n",
                    median(files_ms), median(files_cpu_ms), static_cast<double>(locks) / rounds);
        std::printf("  whole deletion (tombstones, rows, files): %8.2f ms\n", whole_ms);
        std::printf("  peer, the cached media alone by two walks per diagnostic: %8.2f ms, CPU %8.2f ms (%s)\n",
                    peer_ms, peer_cpu_ms, peer_exact ? "all of the vehicle's items removed" : "NOT all removed");
        std::printf("  floor, one walk of the index: median %8.3f ms\n", median(floor_ms));
        std::printf("  ratio (deletion's files / peer): time %.3f, CPU %.3f; (deletion's files / floor): %.1f\n",
                    median(files_ms) / peer_ms, median(files_cpu_ms) / peer_cpu_ms, median(files_ms) / median(floor_ms));
        std::printf("  exactly the vehicle's items left the cache: %s\n", exact ? "yes" : "NO");
    }
    return status == 0 && exact ? 0 : 1;
}
