// Deleting a vehicle of many diagnostics while the media cache holds N items and N pictures of
// other cases wait in the media outbox (as after a restore that has not gone out yet): the files
// part of the deletion (remove_diagnostic_files: queued uploads, the diagnostics' items waiting
// in the media outbox, cached media of the diagnostics' cases and server ids, the delivered-cases
// map), and the whole deletion (tombstones, mirror rows, then those files). Each diagnostic has
// two cached items, one kept here only under its case, one downloaded under its server id, and one
// picture waiting in the outbox; the other items belong to other cases. The process has known the
// outbox folder since before the deletion, as a running program has.
//
// Beside it, in the same run and in every round, the peer: the same files part done as deletions
// did it before, the cache by a walk of its index per diagnostic by case and another by server id,
// the outbox by reading the record of every item waiting there. The two take turns on which goes
// first from round to round. Also the floor: one walk of the cache's index under its lock that
// looks at every entry and removes nothing.
//
// Printed per size, the median of the rounds: times of the files part, of the peer and of the
// whole deletion, with the deleting thread's CPU time (what the walks cost, apart from waits for
// the disk: each removed item is two files), how many times the files part took the cache's lock
// and read a meta file of the outbox, and that exactly the vehicle's items left the cache and the
// outbox, for both. Then how each time grows from N to 10 N and to 100 N.
//
// Usage: app_delete_vehicle_media_bench [N (default 2,000)] [diagnostics (default 200)]
//                                       [rounds (default 5)]
//   sizes N, 10 N and 100 N: 2000, 20000 and 200000 by default.
// The folders live in fresh folders under TMPDIR (default /tmp), removed at the end.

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
#include "cases/media/outbox.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "support/crash_child_env.hpp"
#include "support/private_home.hpp"

namespace fs = std::filesystem;
namespace crypto = cases::crypto;
namespace mc = cases::media_cache;
namespace outbox = cases::media_outbox;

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

// Items in the media outbox as a writer leaves them (data file, then meta file; the data is not
// read by anything measured).
bool wait_in_outbox(const std::vector<cases::MediaMeta>& metas) {
    auto dir = outbox::dir();
    if (!dir) return false;
    for (const cases::MediaMeta& m : metas) {
        std::ofstream(*dir / (m.media_client_uuid + ".png"), std::ios::binary) << "sealed";
        std::ofstream meta(*dir / (m.media_client_uuid + ".json"), std::ios::binary);
        meta << cases::MediaMeta::to_json(m);
        if (!meta) return false;
    }
    return true;
}

// The items of other cases: all but two per diagnostic of the vehicle in the cache, and `items`
// pictures waiting in the outbox.
bool fill_others(size_t items, int diagnostics) {
    std::vector<mc::CacheMeta> metas;
    const size_t others = items > static_cast<size_t>(2 * diagnostics) ? items - 2 * diagnostics : 0;
    for (size_t i = 0; i < others; ++i) {
        metas.push_back(item(fmt::format("other-{}", i), fmt::format("other-case-{}", i / 3),
                             fmt::format("srv-other-{}", i / 3), i % 2 == 0));
    }
    std::vector<cases::MediaMeta> waiting;
    for (size_t i = 0; i < items; ++i) {
        waiting.push_back({fmt::format("waiting-{}", i), fmt::format("restored-{}", i), "cap", "screenshot", "image/png",
                           std::nullopt});
    }
    return commit(metas) && wait_in_outbox(waiting);
}

// The vehicle: its diagnostics' rows in the mirror, two cached items and one waiting picture
// each. The outbox folder is then known to the process, as it is to a program that runs.
bool fill_vehicle(int diagnostics) {
    std::vector<mc::CacheMeta> metas;
    std::vector<cases::MediaMeta> waiting;
    for (int d = 0; d < diagnostics; ++d) {
        metas.push_back(item(fmt::format("v-local-{}", d), case_of(d), std::nullopt, true));
        metas.push_back(item(fmt::format("v-down-{}", d), "", server_of(d), false));
        waiting.push_back({fmt::format("v-waiting-{}", d), case_of(d), "cap", "screenshot", "image/png", std::nullopt});
    }
    if (!commit(metas) || !wait_in_outbox(waiting)) return false;
    // Written a while ago, and read since.
    std::error_code ec;
    fs::last_write_time(*outbox::dir(), fs::file_time_type::clock::now() - std::chrono::seconds(30), ec);
    (void)outbox::pending_count();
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

// What is left of the vehicle's items and of the others', in the cache and in the outbox.
struct Left {
    size_t vehicle = 0;
    size_t others = 0;
    friend bool operator==(const Left&, const Left&) = default;
};
Left left_in_cache() {
    Left out;
    auto index = mc::lock_index();
    if (!index) return out;
    for (const auto& [id, e] : (*index)->entries) (id.starts_with("v-") ? out.vehicle : out.others)++;
    return out;
}
Left left_in_outbox() {
    Left out;
    auto dir = outbox::dir();
    if (!dir) return out;
    for (const auto& e : fs::directory_iterator(*dir)) {
        if (e.path().extension() == ".json") (e.path().filename().string().starts_with("v-") ? out.vehicle : out.others)++;
    }
    return out;
}

// The files part as deletions did it before: a walk of the cache's index per diagnostic by case
// and another by server id, each under its own hold of the lock, and a reading of every record in
// the outbox.
void peer_remove(const std::vector<app::DiagnosticDeletion>& deletions) {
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
    auto dir = outbox::dir();
    if (!dir) return;
    auto items = outbox::read_all(*dir);
    if (!items) return;
    for (const auto& it : *items) {
        for (const app::DiagnosticDeletion& d : deletions) {
            if (d.client_uuid == it.meta.case_client_uuid) {
                outbox::remove_item(it.meta_path, it.data_path);
                break;
            }
        }
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Side {
    std::vector<double> wall_ms;
    std::vector<double> cpu_ms;
    bool exact = true;
};

struct Figures {
    Side files, peer, whole;
    std::vector<double> floor_ms;
    double locks = 0;       // per deletion, files part
    double meta_reads = 0;  // per deletion, files part
    double fill_s = 0;
};

// One size: `items` cached and `items` waiting of other cases. False on a failure to set it up.
bool run_size(size_t items, int diagnostics, int rounds, const crypto::SecretKey& key, Figures& f) {
    // A private configuration, data and cache folder for the size, removed at its end.
    const test_support::PrivateHome home;
    cases::CloudEnv env = test_support::keyed_cloud_env(key);
    env.account = [] { return std::optional<cases::api::CloudAccount>(); };
    cases::set_cloud_env(std::move(env));
    mc::reset_index_for_tests();
    const auto f0 = Clock::now();
    if (!fill_others(items, diagnostics)) {
        std::fprintf(stderr, "the cache and the outbox could not be filled\n");
        return false;
    }
    f.fill_s = std::chrono::duration<double>(Clock::now() - f0).count();
    auto shared = std::make_shared<cases::mirror::SharedMirror>();
    if (auto db = cases::cloud_env()->open_mirror()) shared->connection = std::move(*db);

    uint64_t locks = 0, reads = 0;
    // One run of a side on a freshly stored vehicle.
    auto run = [&](Side& side, auto&& remove) -> bool {
        if (!fill_vehicle(diagnostics)) {
            std::fprintf(stderr, "the vehicle could not be stored\n");
            return false;
        }
        std::vector<app::DiagnosticDeletion> deletions;
        for (const std::string& id : app::vehicle_diagnostic_ids(shared, "srv-v")) {
            if (auto d = app::resolve_deletion(shared, id)) deletions.push_back(std::move(*d));
        }
        if (deletions.size() != static_cast<size_t>(diagnostics)) {
            std::fprintf(stderr, "%zu diagnostics found, %d stored\n", deletions.size(), diagnostics);
            return false;
        }
        const Left cache_before = left_in_cache();
        const Left outbox_before = left_in_outbox();
        const auto t0 = Clock::now();
        const double c0 = cpu_ms();
        if (!remove(deletions)) return false;
        side.wall_ms.push_back(ms(Clock::now() - t0));
        side.cpu_ms.push_back(cpu_ms() - c0);
        const Left vehicle_gone_cache{0, cache_before.others};
        const Left vehicle_gone_outbox{0, outbox_before.others};
        side.exact = side.exact && cache_before.vehicle == static_cast<size_t>(2 * diagnostics) &&
                     outbox_before.vehicle == static_cast<size_t>(diagnostics) && left_in_cache() == vehicle_gone_cache &&
                     left_in_outbox() == vehicle_gone_outbox;
        return true;
    };
    auto files = [&](const std::vector<app::DiagnosticDeletion>& deletions) {
        const uint64_t locks0 = mc::index_locks_on_this_thread();
        const uint64_t reads0 = outbox::meta_files_read_on_this_thread();
        app::remove_diagnostic_files(deletions);
        locks += mc::index_locks_on_this_thread() - locks0;
        reads += outbox::meta_files_read_on_this_thread() - reads0;
        return true;
    };
    auto peer = [&](const std::vector<app::DiagnosticDeletion>& deletions) {
        peer_remove(deletions);
        return true;
    };
    auto whole = [&](const std::vector<app::DiagnosticDeletion>& deletions) {
        if (app::delete_everywhere(shared, deletions, "srv-v")) return true;
        std::fprintf(stderr, "the deletion failed\n");
        return false;
    };
    for (int r = 0; r < rounds; ++r) {
        const bool ours_first = r % 2 == 0;
        if (!run(ours_first ? f.files : f.peer, [&](const auto& d) { return ours_first ? files(d) : peer(d); })) return false;
        if (!run(ours_first ? f.peer : f.files, [&](const auto& d) { return ours_first ? peer(d) : files(d); })) return false;
        if (!run(f.whole, whole)) return false;
        // The floor: one walk of the same index under its lock.
        const auto w0 = Clock::now();
        {
            auto index = mc::lock_index();
            size_t seen = 0;
            for (const auto& [id, e] : (*index)->entries) seen += e.case_client_uuid() == std::string_view("none");
            if (seen != 0) std::printf("?");
        }
        f.floor_ms.push_back(ms(Clock::now() - w0));
    }
    f.locks = static_cast<double>(locks) / rounds;
    f.meta_reads = static_cast<double>(reads) / rounds;
    cases::set_cloud_env(cases::CloudEnv::system());
    mc::reset_index_for_tests();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t n = argc > 1 ? static_cast<size_t>(std::max(1L, std::atol(argv[1]))) : 2'000;
    const int diagnostics = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    crypto::ensure_sodium();
    crypto::SecretKey key;
    crypto::random_bytes(key.data(), key.size());

    const size_t sizes[] = {n, 10 * n, 100 * n};
    Figures figures[3];
    bool exact = true;
    for (int s = 0; s < 3; ++s) {
        Figures& f = figures[s];
        if (!run_size(sizes[s], diagnostics, rounds, key, f)) return 1;
        std::printf("deleting a vehicle of %d diagnostics, %zu items cached and %zu waiting in the outbox (filled in "
                    "%.1f s); median of %d rounds, the files part and the peer taking turns on which goes first\n",
                    diagnostics, sizes[s], sizes[s], f.fill_s, rounds);
        std::printf("  files of the deletion:   %9.2f ms, CPU %9.2f ms; cache lock taken %.1f times, %.1f outbox meta "
                    "files read per deletion\n",
                    median(f.files.wall_ms), median(f.files.cpu_ms), f.locks, f.meta_reads);
        std::printf("  peer, as before:         %9.2f ms, CPU %9.2f ms\n", median(f.peer.wall_ms), median(f.peer.cpu_ms));
        std::printf("  whole deletion:          %9.2f ms, CPU %9.2f ms (tombstones, rows, files)\n",
                    median(f.whole.wall_ms), median(f.whole.cpu_ms));
        std::printf("  floor, one walk of the cache's index: %8.3f ms\n", median(f.floor_ms));
        std::printf("  ratio files / peer: time %.3f, CPU %.3f\n", median(f.files.wall_ms) / median(f.peer.wall_ms),
                    median(f.files.cpu_ms) / median(f.peer.cpu_ms));
        std::printf("  exactly the vehicle's items left the cache and the outbox: files part %s, peer %s, whole %s\n",
                    f.files.exact ? "yes" : "NO", f.peer.exact ? "yes" : "NO", f.whole.exact ? "yes" : "NO");
        std::fflush(stdout);
        exact = exact && f.files.exact && f.peer.exact && f.whole.exact;
    }
    for (int s = 1; s < 3; ++s) {
        auto growth = [&](const Side Figures::*side) {
            return median((figures[s].*side).wall_ms) / median((figures[0].*side).wall_ms);
        };
        std::printf("from %zu to %zu items: files part x%.2f, peer x%.2f, whole deletion x%.2f\n", n, sizes[s],
                    growth(&Figures::files), growth(&Figures::peer), growth(&Figures::whole));
    }
    return exact ? 0 : 1;
}
