// Backup benchmark: the export of every case with its media into a package and the import of
// that package back (replace mode), beside `zip -0 -r` of the same media files in the clear
// followed by `sync` (the media are random bytes that do not compress, so the peer stores them
// as we do, and our export syncs its package before it reports) and `unzip` of our package. The
// steps alternate round by round in one run; each runs as a process of its own under
// /usr/bin/time, so its wall time, processor time and peak resident memory are its own (ours is
// this program started again in a worker mode). Ours also print the time to their report;
// after it, as the backup job does, an export's process stamps the day of use of the items it
// read and an import's process deletes the files of the cache entries it replaced. The process
// time covers that work too.
//
// Where the media wait:
//   cache   every item in the media cache, its record saying it was last used a month ago
//           before each export, so the export takes the path that rewrites the record of each
//           item it reads; export and import are measured.
//   outbox  every item in the media outbox, as a restore in cloud mode leaves them before they
//           are sent; only the export is measured (a replacing import waits for them to be sent).
//
//   cases_backup_bench [MiB of media (default 1024)] [cases (default 1000)] [rounds (default 3)]
//                      [cache|outbox (default cache)]
//
// Each case has two screenshots, every fourth case a clip four times as large as a screenshot.
// For the growth with the case count keep the MiB per case fixed, e.g. `20 2000` and `200 20000`.
// The store lives in a fresh folder under TMPDIR (default /tmp), deleted at the end unless
// QRV_BENCH_KEEP is set (to run a worker by hand: `--worker export|import <folder> <cases>` with
// QRV_BENCH_KEY as printed).

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cases/backup/export.hpp"
#include "cases/backup/import.hpp"
#include "cases/backup/staged_media.hpp"
#include "cases/cloud_env.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/crypto/seal_stream.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/media_side_install.hpp"
#include "cases/media/outbox.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/open.hpp"
#include "cases/sync/outbox_files.hpp"
#include "settings/store.hpp"
#include "support/crash_child_env.hpp"
#include "util/uuid.hpp"

namespace fs = std::filesystem;
namespace crypto = cases::crypto;
namespace bk = cases::backup;
namespace mc = cases::media_cache;

namespace {

constexpr const char* kKeyVar = "QRV_BENCH_KEY";

crypto::SecretKey key_from_env() {
    const char* h = std::getenv(kKeyVar);
    return test_support::key_from_hex(h != nullptr ? h : "");
}

fs::path config_of(const fs::path& root) { return root / "home" / "config" / "Quorvalen" / "config"; }

void set_home(const fs::path& root) {
    setenv("XDG_CONFIG_HOME", (root / "home" / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "home" / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "home" / "cache").c_str(), 1);
}

// The case store's key and mirror in the configuration folder set_home chose, with no cloud account.
void install_env(const crypto::SecretKey& key) {
    cases::CloudEnv env = test_support::keyed_cloud_env(key);
    env.account = [] { return std::optional<cases::api::CloudAccount>(); };
    cases::set_cloud_env(std::move(env));
}

// The worker mode: one export or import of the store under `root`, as the program does it.
int worker(const std::string& what, const fs::path& root, int cases) {
    set_home(root);
    install_env(key_from_env());
    cases::media::install_media_side();
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::LocalOnly; });
    std::atomic<bool> cancel{false};
    auto [tx, rx] = util::make_channel<bk::BackupMsg>();
    const fs::path package = root / "quorvalen-bench.zip";
    const auto t0 = std::chrono::steady_clock::now();
    const bk::ExportSources sources = bk::system_export_sources();
    bk::BackupOutcome out = what == "export" ? bk::export_to_file(package, cancel, tx, sources)
                                             : bk::import_backup(package, bk::ImportMode::Replace, cancel, tx);
    // The time to the report; then, as the job does, an export stamps the day of use of the items
    // it read and an import deletes the files of the entries it replaced.
    std::ofstream(root / "report.txt") << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (what == "export" && sources.done) sources.done();
    if (what == "import") bk::resume_staged_media();
    if (!out) {
        std::fprintf(stderr, "%s: error %d %s\n", what.c_str(), static_cast<int>(out.error().kind), out.error().text.c_str());
        return 1;
    }
    if (out->media_problems != 0 || out->cases != static_cast<uint32_t>(cases)) {
        std::fprintf(stderr, "%s: %u cases, %u media problems\n", what.c_str(), out->cases, out->media_problems);
        return 1;
    }
    return 0;
}

struct Step {
    double seconds = 0;
    double cpu_seconds = 0;  // user and system
    double peak_mib = 0;
    bool ok = false;
};

// Runs `argv` in `cwd` under /usr/bin/time: its wall time, processor time and peak resident
// memory. What the
// steps before it left to write back is written first, outside the time, so no step pays for
// another's (ours sync their package or store before they report; the peers do not).
Step measure(const fs::path& cwd, std::vector<std::string> argv, const fs::path& report) {
    ::sync();
    std::vector<std::string> full = {"/usr/bin/time", "-f", "%M %U %S", "-o", report.string()};
    full.insert(full.end(), argv.begin(), argv.end());
    // Built before the fork: between fork and exec the child calls only async-signal-safe
    // functions, since a lock another thread held at the fork stays taken in the child.
    std::vector<char*> args;
    for (std::string& a : full) args.push_back(a.data());
    args.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) _exit(127);
        ::execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Step s;
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::ifstream in(report);
    long kib = 0;
    double user = 0;
    double sys = 0;
    in >> kib >> user >> sys;
    s.peak_mib = static_cast<double>(kib) / 1024.0;
    s.cpu_seconds = user + sys;
    return s;
}

// Every cached item's record says it was last used 30 days ago.
void age_cache_records(const fs::path& config) {
    const uint32_t day = mc::today_epoch_day() - 30;
    for (const auto& e : fs::directory_iterator(config / mc::kDirName)) {
        if (e.path().extension() != ".json") continue;
        std::ifstream in(e.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto meta = mc::CacheMeta::from_json(text);
        if (!meta) continue;
        meta->last_access_epoch_day = day;
        std::ofstream(e.path(), std::ios::trunc) << meta->to_json();
    }
}

// The middle value; of an even count the mean of the two middle ones.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 != 0 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--worker") return worker(argv[2], argv[3], std::atoi(argv[4]));
    const double mib_asked = argc > 1 ? std::atof(argv[1]) : 1024.0;
    const int case_count = std::max(1, argc > 2 ? std::atoi(argv[2]) : 1000);
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);
    const std::string where = argc > 4 ? argv[4] : "cache";
    if (where != "cache" && where != "outbox") {
        std::fprintf(stderr, "where the media wait: cache or outbox, not %s\n", where.c_str());
        return 2;
    }
    const bool in_outbox = where == "outbox";
    const char* tmp = std::getenv("TMPDIR");
    const fs::path root = fs::absolute(fs::path(tmp ? tmp : "/tmp") / ("qrv-backup-bench-" + std::to_string(getpid())));
    const fs::path config = config_of(root);
    fs::create_directories(config / mc::kDirName);
    fs::create_directories(config / cases::media_outbox::kDirName);
    set_home(root);
    crypto::SecretKey key;
    crypto::random_bytes(key.data(), key.size());
    setenv(kKeyVar, test_support::key_hex(key).c_str(), 1);
    install_env(key);

    // The store (mirror rows in one transaction, cache or outbox files written directly) and
    // the same media in the clear for the peer.
    const size_t unit = std::max<size_t>(16, static_cast<size_t>(mib_asked * (1 << 20) / (3.0 * case_count)));
    const fs::path plain = root / "plain";
    std::mt19937_64 rng(42);
    uint64_t media_bytes = 0;
    size_t media_items = 0;
    {
        auto db = cases::cloud_env()->open_mirror();
        if (!db || !db->exec("BEGIN")) {
            std::fprintf(stderr, "no mirror\n");
            return 1;
        }
        std::vector<uint8_t> buf;
        for (int i = 0; i < case_count; ++i) {
            cases::CaseDetail d;
            d.client_uuid = util::new_uuid_v4();
            d.status = "open";
            d.plate = "BEN" + std::to_string(i % 300);
            d.problem_client_uuid = util::new_uuid_v4();
            d.created_at = "2025-06-01T10:00:00Z";
            const int items = 2 + (i % 4 == 0 ? 1 : 0);
            for (int k = 0; k < items; ++k) {
                const bool clip = k == 2;
                cases::CaseCaptureDetail cap;
                cap.client_uuid = util::new_uuid_v4();
                cap.kind = clip ? "video_clip" : "screenshot";
                const std::string id = util::new_uuid_v4();
                const std::string type = clip ? "video/mp4" : "image/png";
                cap.media.push_back({id, cap.kind, clip ? std::optional<uint32_t>(4000) : std::nullopt});
                buf.resize(clip ? 4 * unit : unit);
                for (size_t j = 0; j < buf.size(); j += 8) {
                    const uint64_t v = rng();
                    std::memcpy(buf.data() + j, &v, std::min<size_t>(8, buf.size() - j));
                }
                media_bytes += buf.size();
                ++media_items;
                // The streamed sealed form, as every media writer of the program writes it.
                crypto::Bytes sealed;
                crypto::SealWriter writer(key);
                sealed.assign(writer.header().begin(), writer.header().end());
                writer.push(buf, sealed);
                writer.finish(sealed);
                const cases::MediaMeta item{id, d.client_uuid, cap.client_uuid, cap.kind, type, std::nullopt};
                const std::string stem = cases::sync::record_file_id(id);
                const fs::path folder = config / (in_outbox ? cases::media_outbox::kDirName : mc::kDirName);
                std::ofstream(folder / (stem + "." + std::string(cases::media_extension(type))), std::ios::binary)
                    .write(reinterpret_cast<const char*>(sealed.data()), static_cast<std::streamsize>(sealed.size()));
                std::ofstream(folder / (stem + ".json"))
                    << (in_outbox ? cases::MediaMeta::to_json(item) : mc::meta_from_media(item, std::nullopt, true).to_json());
                const fs::path f = plain / *d.plate / (id + (clip ? ".mp4" : ".png"));
                fs::create_directories(f.parent_path());
                std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
                d.captures.push_back(std::move(cap));
            }
            if (!cases::mirror::upsert_case_detail(*db, d) || !cases::mirror::upsert_case_rows(*db, d)) {
                std::fprintf(stderr, "mirror write failed\n");
                return 1;
            }
        }
        if (!db->exec("COMMIT")) return 1;
    }
    ::sync();
    const double mib = static_cast<double>(media_bytes) / (1 << 20);
    if (std::getenv("QRV_BENCH_KEEP") != nullptr) std::printf("%s=%s\n", kKeyVar, test_support::key_hex(key).c_str());
    std::printf("backup bench: %d cases, %zu media items in the %s, %.1f MiB of media, %d rounds, folder %s\n",
                case_count, media_items, in_outbox ? "media outbox" : "media cache", mib, rounds, root.c_str());

    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path package = root / "quorvalen-bench.zip";
    const fs::path peer_zip = root / "peer.zip";
    const fs::path unzip_dir = root / "unzipped";
    const fs::path report = root / "time.txt";
    const std::string cases_arg = std::to_string(case_count);
    struct Series {
        const char* name;
        std::vector<double> seconds, cpu, peak, report;
        bool ok = true;
    };
    Series ex{"export (ours)"}, zp{"zip -0 -r + sync (peer)"}, im{"import replace (ours)"}, uz{"unzip (peer)"};
    auto line = [&](Series& series, const Step& s) {
        std::printf("  %-24s %7.2f s  cpu %7.2f s  %8.1f MiB/s  peak RSS %7.1f MiB  %s\n", series.name, s.seconds,
                    s.cpu_seconds, mib / s.seconds, s.peak_mib, s.ok ? "" : "FAILED");
        if (&series == &ex || &series == &im) {
            double to_report = 0;
            std::ifstream(root / "report.txt") >> to_report;
            std::printf("  %-24s %7.2f s to the report\n", "", to_report);
            series.report.push_back(to_report);
        }
        std::fflush(stdout);
        series.seconds.push_back(s.seconds);
        series.cpu.push_back(s.cpu_seconds);
        series.peak.push_back(s.peak_mib);
        series.ok = series.ok && s.ok;
    };
    const std::string peer = "/usr/bin/zip -0qr '" + peer_zip.string() + "' . && sync";
    for (int r = 1; r <= rounds; ++r) {
        std::printf("round %d\n", r);
        if (!in_outbox) age_cache_records(config);
        line(ex, measure(root, {self, "--worker", "export", root.string(), cases_arg}, report));
        fs::remove(peer_zip);
        line(zp, measure(plain, {"/bin/sh", "-c", peer}, report));
        if (in_outbox) continue;
        line(im, measure(root, {self, "--worker", "import", root.string(), cases_arg}, report));
        fs::remove_all(unzip_dir);
        line(uz, measure(root, {"/usr/bin/unzip", "-qo", package.string(), "-d", unzip_dir.string()}, report));
    }
    std::printf("medians over %d rounds, peak RSS the largest of them (%.1f MiB, %d cases, media in the %s):\n",
                rounds, mib, case_count, in_outbox ? "media outbox" : "media cache");
    std::vector<Series*> measured = {&ex, &zp};
    if (!in_outbox) measured.insert(measured.end(), {&im, &uz});
    for (Series* s : measured) {
        std::printf("  %-24s %7.2f s  cpu %7.2f s  %8.1f MiB/s  peak RSS %7.1f MiB%s\n", s->name, median(s->seconds),
                    median(s->cpu), mib / median(s->seconds), *std::max_element(s->peak.begin(), s->peak.end()),
                    s->ok ? "" : "  FAILED");
    }
    // Time ratios, ours over the peer's: 1 is as fast, 2 takes twice as long.
    std::printf("  export / zip -0 -r + sync: %.2fx the time, %.2fx the cpu (to the report: %.2fx, %.2f s)\n",
                median(ex.seconds) / median(zp.seconds), median(ex.cpu) / median(zp.cpu),
                median(ex.report) / median(zp.seconds), median(ex.report));
    if (!in_outbox) {
        std::printf("  import / unzip: %.2fx the time (to the report: %.2fx, %.2f s)\n",
                    median(im.seconds) / median(uz.seconds), median(im.report) / median(uz.seconds), median(im.report));
    }
    std::printf("unzip -t of the package: %s\n",
                std::system(("unzip -tqq '" + package.string() + "' >/dev/null").c_str()) == 0 ? "ok" : "FAILED");
    if (std::getenv("QRV_BENCH_KEEP") == nullptr) fs::remove_all(root);
    return 0;
}
