// Mirror benchmark: upsert 10,000 cases (2,000 vehicles), list vehicles with a plate filter,
// list them all, load one vehicle's detail; the encrypted mirror (SQLCipher) against the same
// statements on plain SQLite, run by a second program in the same run.
// Upserts are timed twice: with the mirror's settings (a flush to disk per commit, so the
// disk dominates) and on a second file with synchronous = NORMAL (the codec's own cost).
//   cases_mirror_bench [folder for the database files (default: a fresh folder under /tmp)]

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cases/crypto/sodium.hpp"
#include "cases/mirror/open.hpp"
#include "cases_mirror_workload.hpp"
#include "platform/process.hpp"

namespace fs = std::filesystem;

namespace {

std::optional<bench_cases::Figures> run_plain(const fs::path& dir, std::string& version) {
    const fs::path out = dir / "plain-result.txt";
    platform::SpawnOptions opts;
    opts.argv = {QRV_PLAIN_SQLITE_HELPER, (dir / "plain-mirror.db").string(), (dir / "plain-nosync.db").string(),
                 out.string()};
    auto child = platform::spawn(opts);
    if (!child) {
        std::fprintf(stderr, "start plain half: %s\n", child.error().c_str());
        return std::nullopt;
    }
    auto status = platform::reap(*child);
    if (!status || status->code != 0 || !status->exited_normally()) {
        std::fprintf(stderr, "plain half failed\n");
        return std::nullopt;
    }
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    std::getline(in, version);
    return bench_cases::from_line(line);
}

void row(const char* what, double cipher, double plain) {
    std::printf("%-34s %12.4f %12.4f %8.2fx\n", what, cipher, plain, plain > 0 ? cipher / plain : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dir;
    if (argc > 1) {
        dir = argv[1];
        fs::create_directories(dir);
    } else {
        dir = fs::temp_directory_path() / ("qrv-mirror-bench-" + std::to_string(::getpid()));
        fs::create_directory(dir);
    }

    cases::crypto::SecretKey key;
    cases::crypto::random_bytes(key.data(), key.size());
    cases::mirror::SharedConnection mirrors[2];
    const char* names[2] = {"cipher-mirror.db", "cipher-nosync.db"};
    for (int i = 0; i < 2; ++i) {
        auto conn = cases::mirror::open_mirror_connection(dir / names[i], key);
        if (!conn) {
            std::fprintf(stderr, "open encrypted mirror: %s\n", conn.error().message.c_str());
            return 1;
        }
        mirrors[i] = std::make_shared<cases::mirror::SharedMirror>();
        mirrors[i]->connection = std::move(*conn);
    }
    const bench_cases::Figures c = bench_cases::run_workload(mirrors[0], mirrors[1]);

    std::string plain_version;
    const auto p = run_plain(dir, plain_version);
    if (!p) return 1;

    std::printf("mirror benchmark: %d cases, %d vehicles, files in %s\n", bench_cases::kCases, bench_cases::kVehicles,
                dir.c_str());
    std::printf("encrypted: SQLCipher on SQLite %s; plain: %s\n", sqlite3_libversion(), plain_version.c_str());
    std::printf("%-34s %12s %12s %9s\n", "operation (ms per operation)", "encrypted", "plain", "ratio");
    row("upsert one case (own transaction)", c.upsert_ms, p->upsert_ms);
    row("  the same, no flush per commit", c.upsert_nosync_ms, p->upsert_nosync_ms);
    row("list vehicles, plate filter", c.list_filtered_ms, p->list_filtered_ms);
    row("list vehicles, all", c.list_all_ms, p->list_all_ms);
    row("load one vehicle's detail", c.load_detail_ms, p->load_detail_ms);
    std::printf("rows: filtered %zu/%zu, all %zu/%zu, detail %zu problems %zu diagnostics; failed upserts %d/%d\n",
                c.listed_filtered, p->listed_filtered, c.listed_all, p->listed_all, c.detail_problems,
                c.detail_diagnostics, c.failures, p->failures);
    std::printf("targets: filtered listing < 20 ms: %s; encryption < 2x on every operation: %s\n",
                c.list_filtered_ms < 20 ? "met" : "MISSED",
                (c.upsert_ms < 2 * p->upsert_ms && c.upsert_nosync_ms < 2 * p->upsert_nosync_ms &&
                 c.list_filtered_ms < 2 * p->list_filtered_ms &&
                 c.list_all_ms < 2 * p->list_all_ms && c.load_detail_ms < 2 * p->load_detail_ms)
                    ? "met"
                    : "MISSED");
    if (argc <= 1) fs::remove_all(dir);
    return 0;
}
