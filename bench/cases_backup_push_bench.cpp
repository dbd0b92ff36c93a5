// The requests of the push of local cases against the fake cloud, in an account of many vehicles:
//   restore   a package of the restored cases, exported on one computer where each was delivered,
//             imported with Merge on a new one (a fresh store), then pushed and the drains run, as
//             the import's job does: the cloud holds every one of them, so each copy is taken,
//             nothing sent;
//   local     then one case saved on the new computer while storage was local-only (a plate the
//             account does not hold), pushed as the switch to cloud storage pushes it, and sent.
// For each: the requests by kind and the time.
//
//   cases_backup_push_bench [vehicles (default 1000)] [restored cases (default 2000)]

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <variant>

#include "cases/backup/export.hpp"
#include "cases/backup/import.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/push_local.hpp"
#include "cases/sync/restore_queue.hpp"
#include "cases_bench_world.hpp"
#include "settings/store.hpp"
#include "support/fake_cloud.hpp"

namespace {

namespace crypto = cases::crypto;
namespace bk = cases::backup;
namespace sync = cases::sync;

// The requests the fake received from `from` on, by kind.
void report(const char* what, const test_support::FakeCloud& cloud, size_t from, double seconds) {
    std::map<std::string, size_t> kinds;
    const auto requests = cloud.requests();
    for (size_t i = from; i < requests.size(); ++i) {
        const auto& r = requests[i];
        const auto& s = r.segments;
        std::string kind = r.method + " ";
        if (s.size() == 2 && s[1] == "vehicles") kind += r.query.find("placa=") != std::string::npos ? "plate search page" : "vehicle list page";
        else if (s.size() == 3 && s[1] == "vehicles") kind += "vehicle detail";
        else if (s.size() == 2) kind += "case";
        else kind += r.target;
        ++kinds[kind];
    }
    std::printf("%s: %zu requests in %.3f s\n", what, requests.size() - from, seconds);
    for (const auto& [kind, n] : kinds) std::printf("  %-28s %zu\n", kind.c_str(), n);
}

cases::CaseDetail a_case(int i) {
    cases::CaseDetail d;
    d.client_uuid = fmt::format("restored-{:05}", i);
    d.status = "saved";
    d.plate = fmt::format("RST{:04}", i / 4);
    d.problem_client_uuid = fmt::format("prob-{:05}", i / 2);
    d.problem_label = "noise";
    d.conclusion = "as delivered";
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    const int vehicles = std::max(0, argc > 1 ? std::atoi(argv[1]) : 1000);
    const int restored = std::max(1, argc > 2 ? std::atoi(argv[2]) : 2000);
    crypto::SecretKey key;
    crypto::random_bytes(key.data(), key.size());
    test_support::FakeCloud cloud(64);
    cloud.derive_vehicles_from_cases();
    cloud.answer_case_fetches();
    for (int v = 0; v < vehicles; ++v) {
        const std::string id = fmt::format("other-{:05}", v);
        const std::string plate = fmt::format("OTH{:05}", v);
        cloud.put_vehicle({{"externalId", id}, {"plate", plate}},
                          nlohmann::json{{"externalId", id}, {"plate", plate}, {"problems", nlohmann::json::array()}});
    }
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
    test_support::TempDir packages;
    const auto package = packages / "restore.zip";
    {
        // The computer the backup comes from: every case delivered.
        bench_support::CasesWorld before(key, cloud.base_url());
        auto db = cases::cloud_env()->open_mirror();
        if (!db || !db->exec("BEGIN IMMEDIATE")) return 1;
        sync::DeliveredPairs delivered;
        for (int i = 0; i < restored; ++i) {
            cases::CaseDetail d = a_case(i);
            d.external_id = cloud.post_case({{"clientUuid", d.client_uuid}, {"status", "saved"}, {"plate", *d.plate},
                                             {"conclusion", "as delivered"},
                                             {"problem", {{"clientUuid", *d.problem_client_uuid}, {"label", "noise"}}}});
            if (!cases::mirror::upsert_case_detail(*db, d) || !cases::mirror::upsert_case_rows(*db, d)) return 1;
            delivered.emplace_back(d.client_uuid, d.external_id);
        }
        if (!db->exec("COMMIT")) return 1;
        sync::mark_cases_delivered(delivered);
        auto [tx, rx] = util::make_channel<bk::BackupMsg>();
        std::atomic<bool> cancel{false};
        if (!bk::export_to_file(package, cancel, tx, bk::system_export_sources())) return 1;
    }
    std::printf("an account of %d other vehicles and %d restored cases\n", vehicles, restored);
    bench_support::CasesWorld after(key, cloud.base_url());
    {
        auto [tx, rx] = util::make_channel<bk::BackupMsg>();
        std::atomic<bool> cancel{false};
        if (!bk::import_backup(package, bk::ImportMode::Merge, cancel, tx)) return 1;
    }
    // As the import's job goes on after its report: the push of the restored cases, then the
    // drains that send what it queued.
    size_t from = cloud.request_count();
    auto t0 = std::chrono::steady_clock::now();
    (void)sync::queue_marked_cases();
    report("restore: the push", cloud, from, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    from = cloud.request_count();
    t0 = std::chrono::steady_clock::now();
    sync::kick_all_drains();
    report("restore: the drains after it", cloud, from,
           std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());

    cases::CaseDetail local = a_case(restored);
    local.client_uuid = "saved-local-only";
    local.plate = "LOCAL01";
    {
        auto db = cases::cloud_env()->open_mirror();
        if (!db || !cases::mirror::upsert_case_detail(*db, local) || !cases::mirror::upsert_case_rows(*db, local)) return 1;
    }
    from = cloud.request_count();
    t0 = std::chrono::steady_clock::now();
    if (!std::holds_alternative<sync::PushDone>(sync::push_local_cases(false))) return 1;
    sync::kick_all_drains();
    report("one local case", cloud, from, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    return cloud.cases().contains(local.client_uuid) ? 0 : 1;
}
