// Backup benchmark: the export of every case with its media into a package and the import of
// that package back (replace mode), beside `zip -r` (default compression, and stored with -0)
// of the same media files in the clear and `unzip` of the package, rounds interleaved in one
// run. Every measured step runs in a child process, so its peak resident memory is its own.
// The store lives in a fresh folder under TMPDIR (default /tmp).
//   cases_backup_bench [scale (default 1: 1,000 cases, about 1 GiB of media)] [rounds (default 2)]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cases/backup/export.hpp"
#include "cases/backup/import.hpp"
#include "cases/cloud_env.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/media_side_install.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/open.hpp"
#include "settings/store.hpp"
#include "util/uuid.hpp"

namespace fs = std::filesystem;
namespace crypto = cases::crypto;
namespace bk = cases::backup;

namespace {

constexpr size_t kShot = 256 << 10;   // two screenshots per case
constexpr size_t kClip = 2 << 20;     // a clip on every fourth case

struct Step {
    double seconds = 0;
    long peak_kib = 0;
    bool ok = false;
};

// Runs `body` in a child process: wall time and the child's peak resident memory.
template <class F>
Step in_child(F body) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) _exit(body() ? 0 : 1);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    Step s;
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    s.peak_kib = ru.ru_maxrss;
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return s;
}

bool run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

void install_env(const fs::path& config, const crypto::SecretKey& key) {
    cases::CloudEnv env;
    env.account = [] { return std::optional<cases::api::CloudAccount>(); };
    env.seal = [key](crypto::ByteView b) { return std::optional<crypto::Bytes>(crypto::seal_with(key, b)); };
    env.unseal = [key](crypto::ByteView b) { return crypto::unseal_with(key, b); };
    auto guard = std::make_shared<cases::mirror::MirrorOpenGuard>();
    env.open_mirror = [config, key, guard]() {
        crypto::CaseDataKey k;
        k.state = crypto::DataKeyState::Loaded;
        k.key = key;
        return cases::mirror::open_mirror_in(config, k, *guard);
    };
    cases::set_cloud_env(std::move(env));
}

}  // namespace

int main(int argc, char** argv) {
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
    const int case_count = std::max(10, static_cast<int>(1000 * scale));
    const char* tmp = std::getenv("TMPDIR");
    const fs::path root = fs::path(tmp ? tmp : "/tmp") / ("qrv-backup-bench-" + std::to_string(getpid()));
    fs::create_directories(root / "home");
    setenv("XDG_CONFIG_HOME", (root / "home" / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "home" / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "home" / "cache").c_str(), 1);
    const fs::path config = root / "home" / "config" / "Quorvalen" / "config";
    fs::create_directories(config);
    crypto::SecretKey key;
    crypto::random_bytes(key.data(), key.size());
    install_env(config, key);
    cases::media::install_media_side();
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::LocalOnly; });

    // The store, and the same media in the clear for the peers.
    const fs::path plain = root / "plain";
    std::mt19937_64 rng(42);
    uint64_t media_bytes = 0;
    {
        auto db = cases::cloud_env()->open_mirror();
        if (!db) {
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
                cap.media.push_back({id, cap.kind, clip ? std::optional<uint32_t>(4000) : std::nullopt});
                buf.resize(clip ? kClip : kShot);
                for (size_t j = 0; j + 8 <= buf.size(); j += 8) {
                    const uint64_t v = rng();
                    std::memcpy(buf.data() + j, &v, 8);
                }
                media_bytes += buf.size();
                (void)cases::media_cache::insert({id, d.client_uuid, cap.client_uuid, cap.kind,
                                                  clip ? "video/mp4" : "image/png", std::nullopt},
                                                 buf);
                const fs::path f = plain / *d.plate / (id + (clip ? ".mp4" : ".png"));
                fs::create_directories(f.parent_path());
                std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(buf.data()), buf.size());
                d.captures.push_back(std::move(cap));
            }
            (void)cases::mirror::upsert_case_detail(*db, d);
            (void)cases::mirror::upsert_case_rows(*db, d);
        }
    }
    const double mib = static_cast<double>(media_bytes) / (1 << 20);
    std::printf("backup bench: %d cases, %.1f MiB of media, %d rounds, folder %s\n", case_count, mib, rounds,
                root.c_str());

    const fs::path package = root / "quorvalen-bench.zip";
    const fs::path peer_zip = root / "peer.zip";
    const fs::path unzip_dir = root / "unzipped";
    auto line = [&](const char* what, const Step& s) {
        std::printf("  %-28s %7.2f s  %8.1f MB/s  peak RSS %7.1f MiB  %s\n", what, s.seconds, mib / s.seconds,
                    s.peak_kib / 1024.0, s.ok ? "" : "FAILED");
    };
    for (int r = 1; r <= rounds; ++r) {
        std::printf("round %d\n", r);
        line("export (ours)", in_child([&] {
                 std::atomic<bool> cancel{false};
                 auto [tx, rx] = util::make_channel<bk::BackupMsg>();
                 auto out = bk::export_to_file(package, cancel, tx, bk::system_export_sources());
                 return out && out->media_problems == 0;
             }));
        fs::remove(peer_zip);
        line("zip -r (peer)", in_child([&] {
                 return run("cd '" + plain.string() + "' && zip -qr '" + peer_zip.string() + "' .");
             }));
        fs::remove(peer_zip);
        line("zip -0 -r (peer, stored)", in_child([&] {
                 return run("cd '" + plain.string() + "' && zip -0qr '" + peer_zip.string() + "' .");
             }));
        line("import replace (ours)", in_child([&] {
                 std::atomic<bool> cancel{false};
                 auto [tx, rx] = util::make_channel<bk::BackupMsg>();
                 auto out = bk::import_backup(package, bk::ImportMode::Replace, cancel, tx);
                 if (!out) std::fprintf(stderr, "import: %d %s\n", static_cast<int>(out.error().kind), out.error().text.c_str());
                 return out && out->media_problems == 0 && out->cases == static_cast<uint32_t>(case_count);
             }));
        fs::remove_all(unzip_dir);
        line("unzip (peer)", in_child([&] {
                 return run("unzip -qo '" + package.string() + "' -d '" + unzip_dir.string() + "'");
             }));
    }
    std::printf("unzip -t of the package: %s\n", run("unzip -tqq '" + package.string() + "' >/dev/null") ? "ok" : "FAILED");
    fs::remove_all(root);
    return 0;
}
