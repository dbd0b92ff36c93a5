// Outbox scan and vehicle-detail store benchmark.
//
// 1. The outbox scan over N queued records (case payloads, tombstones, problem and vehicle
//    edits, all sealed but the tombstones), beside a plain read of the same files (list and read
//    every file, no unsealing or parsing) in the same run, rounds interleaved.
// 2. The longest frame of a frame loop on the main thread while the scan runs on its worker
//    ("cases-outbox-scan"): each frame reads the published sync counts as the toolbar does and
//    waits for the next 16 ms tick. The loop is headless (no window or GL): it shows whether the
//    scan ever holds up the thread that draws, not the cost of drawing.
// 3. The store of one vehicle detail with P problems (two diagnostics each) into the mirror,
//    beside plain INSERTs of the same rows in one transaction.
// Folders live under TMPDIR (default /tmp).
//   cases_outbox_scan_bench [records (default 10000)] [problems (default 500)] [rounds (default 3)]

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "cases/cloud_env.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/mirror/open.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/sync_counts.hpp"
#include "cases/sync/vehicle_ops.hpp"
#include "util/atomic_file.hpp"

namespace crypto = cases::crypto;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Takes its own copy, so sorting leaves the caller's samples in round order. Needs at least one
// value; for an even number it picks the upper of the two middle ones, so {1, 2, 3, 4} gives 3
// (index 2).
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The last digit of i picks the kind, so every ten records hold four case payloads, three
// tombstones, two problem edits and one vehicle edit: 10000 records make 4000, 3000, 2000 and
// 1000. main sets the config folder and the cloud environment before calling this.
void fill_outboxes(int n) {
    for (int i = 0; i < n; ++i) {
        const std::string id = fmt::format("rec-{:05}", i);
        bool ok = true;
        switch (i % 10) {
            case 0: case 1: case 2: case 3: {
                cases::CasePayload p;
                p.client_uuid = id;
                p.status = "saved";
                // Plates repeat after 5000 records: records 3 and 5003 both carry BEN0003, while
                // their ids stay distinct.
                p.plate = fmt::format("BEN{:04}", i % 5000);
                p.symptom = "falha na partida a frio";
                p.captures.push_back({"cap-" + id, "screenshot", R"({"markers":[{"x":10,"y":20}]})", std::nullopt});
                ok = bool(cases::sync::enqueue_case_payload(p));
                break;
            }
            case 4: case 5: case 6:
                ok = bool(cases::sync::write_tombstone({cases::sync::CaseTombstone{id, "srv-" + id}}));
                break;
            case 7: case 8:
                ok = bool(cases::sync::queue_problem_op({cases::sync::ProblemLabelOp{"p-" + id, "label"}}));
                break;
            default:
                ok = bool(cases::sync::queue_vehicle_op({"v-" + id, "AAA1", "AAA0", "Fiat", "Uno", "Owner"}));
        }
        // Stops at the first record that fails to queue, since the figures are printed against the
        // requested number of records.
        if (!ok) {
            std::fprintf(stderr, "could not queue record %d\n", i);
            std::exit(1);
        }
    }
}

// The floor: list every outbox and read every file.
size_t plain_read(const fs::path& config) {
    size_t bytes = 0;
    for (const char* d : {"cases-outbox", "cases-delete-outbox", "cases-problem-outbox", "cases-vehicle-outbox"}) {
        for (const auto& e : fs::directory_iterator(config / d)) {
            // A file that can't be read adds nothing to the total and does not stop the pass.
            if (auto t = util::read_file(e.path(), 1 << 24)) bytes += t->size();
        }
    }
    return bytes;
}

// The ids depend only on the position (prob-0007 holds diag-0007-0 and diag-0007-1), so one detail
// never has duplicates, and storing it again meets the same ids. 500 problems give 1000
// diagnostics.
cases::VehicleDetail make_detail(int problems) {
    cases::VehicleDetail d;
    d.external_id = "veh-bench";
    d.plate = "BEN0001";
    for (int p = 0; p < problems; ++p) {
        cases::ProblemView pv;
        pv.external_id = fmt::format("prob-{:04}", p);
        pv.client_uuid = "pc-" + pv.external_id;
        pv.label = "ruído no motor";
        pv.status = "open";
        for (int g = 0; g < 2; ++g) {
            cases::DiagnosticSummary ds;
            ds.external_id = fmt::format("diag-{:04}-{}", p, g);
            ds.client_uuid = "dc-" + ds.external_id;
            ds.symptom = "falha";
            ds.vehicle_km = 120000;
            pv.diagnostics.push_back(ds);
        }
        d.problems.push_back(std::move(pv));
    }
    return d;
}

// Clears the vehicle's old rows and inserts the new ones inside one transaction, so the rounds can
// repeat with the same ids. The first statement that fails ends the lambda with its status.
util::Status plain_store(cases::mirror::MirrorConnection& c, const cases::VehicleDetail& d) {
    using cases::mirror::Statement;
    return cases::mirror::in_transaction(c, [&]() -> util::Status {
        // Diagnostics go first because the subquery finds them through their problems. With the
        // two deletes swapped it would match nothing and the old diagnostics would stay.
        QRV_TRY(cases::mirror::run_statement(c, "DELETE FROM diagnostics WHERE problem_external_id IN (SELECT external_id"
                                                " FROM problems WHERE vehicle_external_id = ?1)", d.external_id));
        QRV_TRY(cases::mirror::run_statement(c, "DELETE FROM problems WHERE vehicle_external_id = ?1", d.external_id));
        // The deletes above leave the vehicle row in place, so from the second store on it is
        // already there; that is why this statement needs OR REPLACE and the two below do not.
        QRV_TRY(cases::mirror::run_statement(c, "INSERT OR REPLACE INTO vehicles (external_id, plate) VALUES (?1, ?2)",
                                             d.external_id, d.plate));
        // Both inserts are prepared once and bound again for each row, so 500 problems cost two
        // prepares instead of 1500.
        auto ip = QRV_TRY(Statement::prepare(c, "INSERT INTO problems (external_id, vehicle_external_id, client_uuid,"
                                                " label, status) VALUES (?1, ?2, ?3, ?4, ?5)"));
        auto id = QRV_TRY(Statement::prepare(c, "INSERT INTO diagnostics (external_id, problem_external_id, client_uuid,"
                                                " symptom) VALUES (?1, ?2, ?3, ?4)"));
        for (const auto& p : d.problems) {
            ip.bind(1, p.external_id).bind(2, d.external_id).bind(3, p.client_uuid).bind(4, p.label).bind(5, p.status);
            QRV_TRY(ip.run());
            // SQLite refuses new bindings on a statement that has run until it is reset, so the
            // reset has to come before the next pass binds.
            ip.reset();
            for (const auto& g : p.diagnostics) {
                id.bind(1, g.external_id).bind(2, p.external_id).bind(3, g.client_uuid).bind(4, g.symptom);
                QRV_TRY(id.run());
                id.reset();
            }
        }
        return {};
    });
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, so "abc", "0" and "-5" all become 1, not the
    // default. For the rounds this minimum also keeps the sample lists from being empty when
    // median reads them.
    const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int problems = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp writes the unique suffix over the six X's in place, so it needs this writable
    // string, which afterwards holds the real path.
    std::string tmpl = std::string(tmp ? tmp : "/tmp") + "/qrv-scan-bench-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) return 1;
    const fs::path home = tmpl;
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    // plain_read walks this path, so it has to name the same folder the outboxes write to under
    // the XDG_CONFIG_HOME set above.
    const fs::path config = home / "config" / "Quorvalen" / "config";

    // One random key, made anew for each run, serves sealing, unsealing, media and the mirror. The
    // lambdas capture it by value and so don't depend on this local.
    crypto::SecretKey key;
    crypto::random_bytes(key.data(), key.size());
    cases::CloudEnv env;
    env.seal = [key](crypto::ByteView b) { return std::optional<crypto::Bytes>(crypto::seal_with(key, b)); };
    env.unseal = [key](crypto::ByteView b) { return crypto::unseal_with(key, b); };
    env.media_key = [key] { return std::optional<crypto::SecretKey>(key); };
    // open_mirror_in takes the guard by reference; the shared pointer captured in the lambda keeps
    // it alive as long as the environment holds that lambda.
    auto guard = std::make_shared<cases::mirror::MirrorOpenGuard>();
    env.open_mirror = [config, key, guard] {
        crypto::CaseDataKey k;
        k.state = crypto::DataKeyState::Loaded;
        k.key = key;
        return cases::mirror::open_mirror_in(config, k, *guard);
    };
    // Has to come before fill_outboxes, which queues sealed records. env is moved from here, so
    // the mirror is opened further down through cases::cloud_env().
    cases::set_cloud_env(std::move(env));

    std::printf("queueing %d records...\n", records);
    fill_outboxes(records);

    std::vector<double> scan_ms, plain_ms, frame_ms, scan_bg_ms;
    uint32_t count = 0;
    for (int r = 0; r < rounds; ++r) {
        // This scan runs directly on the calling thread, and the plain read follows in the same
        // round, so a slow spell of the machine tends to touch both figures.
        auto t0 = Clock::now();
        count = cases::sync::scan_outboxes();
        scan_ms.push_back(ms_since(t0));
        t0 = Clock::now();
        (void)plain_read(config);
        plain_ms.push_back(ms_since(t0));

        // The frame loop while a scan runs on its worker.
        cases::sync::sync_counts().pending_changes.store(0);
        double longest = 0;
        const auto started = Clock::now();
        cases::sync::start_outbox_scan();
        auto tick = Clock::now();
        // The count was cleared just before the start and at least one record is queued, so a
        // nonzero value means the scan has published. The limit of 600,000 ms ends the wait after
        // ten minutes if it never does.
        while (cases::sync::sync_counts().pending_changes.load() == 0 && ms_since(started) < 600'000) {
            const auto f0 = Clock::now();
            const auto snapshot = cases::sync::sync_counts().snapshot();
            (void)snapshot;
            // Times only the reading of the counts, not the sleep, so a long value means this
            // thread was held up there.
            longest = std::max(longest, ms_since(f0));
            // The deadline moves on by a fixed 16 ms from the last deadline, not from now, so a
            // late wake-up does not shift the later frames.
            tick += std::chrono::milliseconds(16);
            std::this_thread::sleep_until(tick);
        }
        // The loop looks only once per tick, so this can run up to a frame over: a scan that
        // publishes after 20 ms is seen at about 32 ms.
        scan_bg_ms.push_back(ms_since(started));
        frame_ms.push_back(longest);
    }
    std::printf("outbox scan, %d records (count %u): %.1f ms median; plain list+read %.1f ms; ratio %.1f\n", records,
                count, median(scan_ms), median(plain_ms), median(scan_ms) / median(plain_ms));
    // The frame figure is the worst of all rounds, not a median, because a single held-up frame is
    // what matters here. The factor 1000 turns milliseconds into microseconds.
    std::printf("scan on its worker: published after %.1f ms; longest frame meanwhile %.1f us\n", median(scan_bg_ms),
                1000.0 * *std::max_element(frame_ms.begin(), frame_ms.end()));

    const cases::VehicleDetail detail = make_detail(problems);
    auto db = cases::cloud_env()->open_mirror();
    if (!db) return 1;
    std::vector<double> store_ms, plain_store_ms;
    // Both stores write the same vehicle and ids into one mirror, so only the very first store
    // finds it without those rows.
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        if (!cases::mirror::store_vehicle_detail_on(*db, detail)) return 1;
        store_ms.push_back(ms_since(t0));
        t0 = Clock::now();
        if (!plain_store(*db, detail)) return 1;
        plain_store_ms.push_back(ms_since(t0));
    }
    std::printf("vehicle detail store, %d problems (%d diagnostics): %.1f ms median; plain inserts %.1f ms; ratio %.1f\n",
                problems, problems * 2, median(store_ms), median(plain_store_ms), median(store_ms) / median(plain_store_ms));
    // With an error code remove_all does not throw, so a failed cleanup leaves the printed results
    // and the exit status as they are.
    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
