// Media transfer benchmark: a video clip uploaded through the multipart upload (the sealed
// outbox file opened a chunk at a time inside 8 MiB part bodies) and downloaded through the
// program's real path (URL request, resumable download sealed chunk by chunk into the media
// cache's temporary file, committed into the cache), beside the curl command-line tool moving
// the same bytes to and from the same object store (one PUT, one GET to /dev/null), rounds
// interleaved in one run. The fake cloud runs in a child process of its own and every measured
// transfer in a fresh child, so each figure's peak resident memory is that transfer's alone (the
// parent never holds the clip).
// The configuration folder (outbox, progress file, media cache, settings) lives in a fresh folder
// under TMPDIR (default /tmp). Run it at 200 MiB and at 2048 MiB to see how time and peak memory
// grow with the clip.
//   cases_media_bench [MiB (default 200)] [rounds (default 3)]

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cases/cloud_env.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/crypto/seal_stream.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/download.hpp"
#include "cases/media/multipart_upload.hpp"
#include "cases/media/outbox.hpp"
#include "cases/sync/sync_counts.hpp"
#include "support/fake_cloud.hpp"

extern char** environ;

namespace fs = std::filesystem;
namespace crypto = cases::crypto;

namespace {

struct Figures {
    double seconds = 0;
    double transfer_seconds = 0;  // upload: from the first byte sent to the last
    long peak_kib = 0;
    bool ok = false;
};

struct World {
    std::string base;
    crypto::SecretKey key;
    fs::path data_path;   // the sealed clip in the outbox
    fs::path plain_path;  // the same bytes in the clear, for curl
    uint64_t bytes = 0;
};

void install_env(const World& w) {
    cases::CloudEnv env;
    const std::string base = w.base;
    env.account = [base] { return cases::api::CloudAccount{base, "bench-token"}; };
    const crypto::SecretKey key = w.key;
    env.seal = [key](crypto::ByteView b) { return std::optional<crypto::Bytes>(crypto::seal_with(key, b)); };
    env.unseal = [key](crypto::ByteView b) { return crypto::unseal_with(key, b); };
    env.media_key = [key] { return std::optional<crypto::SecretKey>(key); };
    // The fake joins the parts of a 2 GiB clip in memory before it answers the completion.
    env.media_timeout = std::chrono::seconds(600);
    cases::set_cloud_env(std::move(env));
}

// The upload's transfer window, watched on the bytes-sent counter by a thread of the child.
double& transfer_window() {
    static double s = 0;
    return s;
}

class TransferWatch {
public:
    explicit TransferWatch(uint64_t total)
        : thread_([this, total] {
              auto& sent = cases::sync::sync_counts().media_upload_bytes_sent;
              std::optional<std::chrono::steady_clock::time_point> first;
              while (!stop_.load()) {
                  const uint64_t n = sent.load();
                  const auto now = std::chrono::steady_clock::now();
                  if (n > 0 && !first) first = now;
                  if (n >= total && first) {
                      transfer_window() = std::chrono::duration<double>(now - *first).count();
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          }) {}
    ~TransferWatch() {
        stop_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Runs `body` in a child; its wall time as the child measured it, and its peak RSS.
template <class F>
Figures in_child(F&& body) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = body();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        rusage ru{};
        ::getrusage(RUSAGE_SELF, &ru);
        Figures f{s, 0, ru.ru_maxrss, ok};
        f.transfer_seconds = transfer_window();
        (void)!::write(fds[1], &f, sizeof f);
        ::_exit(0);
    }
    ::close(fds[1]);
    Figures f{};
    if (::read(fds[0], &f, sizeof f) != sizeof f) f.ok = false;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return f;
}

Figures run_curl(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return {};
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return {s, 0, ru.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

cases::MediaMeta clip_meta() {
    return {.media_client_uuid = "bench-clip", .case_client_uuid = "bench-case", .capture_client_uuid = "cap",
            .kind = "video_clip", .content_type = "video/mp4", .duration_ms = 1000};
}

Figures ours_upload(const World& w) {
    std::error_code ec;
    fs::remove(cases::media_outbox::sibling(w.data_path, "part"), ec);  // no resumption
    return in_child([&] {
        install_env(w);
        cases::sync::sync_counts().media_upload_bytes_sent = 0;
        TransferWatch watch(w.bytes);
        auto out = cases::api::multipart_upload_clip({w.base, "bench-token"}, "srv-bench", clip_meta(), w.data_path);
        if (out.kind != cases::api::MediaUploadOutcome::Kind::Uploaded) std::fprintf(stderr, "upload: %s\n", out.message.c_str());
        return out.kind == cases::api::MediaUploadOutcome::Kind::Uploaded;
    });
}

Figures ours_download(const World& w) {
    return in_child([&] {
        install_env(w);
        cases::media::MediaLoadOptions options;
        options.duration_ms = 1000;
        auto got = cases::media::download_into_cache("srv-bench", std::string("bench-case"), "bench-clip", "video_clip",
                                                     options);
        if (!got) std::fprintf(stderr, "download: %s\n", got.error().c_str());
        std::error_code ec;
        return got && crypto::streamed_plain_size(fs::file_size(*got, ec)) == w.bytes;
    });
}

double mbps(uint64_t bytes, const Figures& f) { return f.seconds > 0 ? bytes / 1e6 / f.seconds : 0; }

void print(const char* what, uint64_t bytes, const Figures& ours, const Figures& curl) {
    std::printf("%-9s ours %8.1f MB/s %8ld KiB peak%s | curl %8.1f MB/s %8ld KiB peak%s | ratio %.2f\n", what,
                mbps(bytes, ours), ours.peak_kib, ours.ok ? "" : " FAILED", mbps(bytes, curl), curl.peak_kib,
                curl.ok ? "" : " FAILED", mbps(bytes, curl) > 0 ? mbps(bytes, ours) / mbps(bytes, curl) : 0.0);
    if (ours.transfer_seconds > 0 && bytes > (16u << 20)) {  // smaller clips are sent whole by the drain
        const double t = bytes / 1e6 / ours.transfer_seconds;
        std::printf("%-9s ours %8.1f MB/s while the parts were sent (open, API calls: %.2f s)%*s| ratio %.2f\n",
                    "  parts", t, ours.seconds - ours.transfer_seconds, 1, "", mbps(bytes, curl) > 0 ? t / mbps(bytes, curl) : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double mib = argc > 1 ? std::atof(argv[1]) : 200.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (!(mib > 0) || rounds < 1) {
        std::fprintf(stderr, "usage: cases_media_bench [MiB] [rounds]\n");
        return 2;
    }
    crypto::ensure_sodium();

    // The fake cloud in a child: it reports its port, then serves until the pipe closes.
    int port_pipe[2], stop_pipe[2];
    if (::pipe(port_pipe) != 0 || ::pipe(stop_pipe) != 0) return 1;
    const pid_t fake = ::fork();
    if (fake == 0) {
        ::close(port_pipe[0]);
        ::close(stop_pipe[1]);
        test_support::FakeCloud cloud;
        cloud.log_storage_bodies(false);
        const std::string base = cloud.base_url();
        (void)!::write(port_pipe[1], base.data(), base.size());
        ::close(port_pipe[1]);
        char c;
        while (::read(stop_pipe[0], &c, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(port_pipe[1]);
    ::close(stop_pipe[0]);
    char buf[128] = {};
    const ssize_t n = ::read(port_pipe[0], buf, sizeof buf - 1);
    if (n <= 0) return 1;

    World w;
    w.base = std::string(buf, static_cast<size_t>(n));
    crypto::random_bytes(w.key.data(), w.key.size());
    w.bytes = static_cast<uint64_t>(mib * 1048576.0);
    const char* tmp = std::getenv("TMPDIR");
    const fs::path dir = fs::path(tmp ? tmp : "/tmp") / ("qrv-media-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    w.data_path = dir / "bench-clip.mp4";
    w.plain_path = dir / "plain.bin";
    fs::create_directories(dir / "runtime");
    fs::permissions(dir / "runtime", fs::perms::owner_all);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    // The clip is made in a child, so that no child forked later starts with its pages.
    const Figures made = in_child([&] {
        {
            std::ofstream out(w.plain_path, std::ios::binary);
            crypto::Bytes piece(1 << 20);
            for (uint64_t left = w.bytes; left > 0;) {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
                crypto::random_bytes(piece.data(), n);
                out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(n));
                left -= n;
            }
        }
        std::ifstream in(w.plain_path, std::ios::binary);
        FILE* out = std::fopen(w.data_path.c_str(), "wb");
        if (out == nullptr) return false;
        auto sealed = crypto::write_sealed(w.key, ::fileno(out), [&in](std::span<uint8_t> buf) -> util::Result<size_t> {
            in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
            return static_cast<size_t>(in.gcount());
        });
        std::fclose(out);
        return sealed.has_value();
    });
    if (!made.ok) return 1;
    const std::string curl_url = w.base + "/storage/curl-object?X-Sig=bench";
    std::printf("media transfer of %.1f MiB (%llu bytes) on loopback, %d rounds, folders under %s\n", mib,
                static_cast<unsigned long long>(w.bytes), rounds, dir.parent_path().c_str());

    for (int r = 0; r < rounds; ++r) {
        // Alternate who goes first, so a warm cache favours neither.
        Figures up_ours, up_curl, down_ours, down_curl;
        const std::vector<std::string> put = {"curl", "-sS", "-f", "-T", w.plain_path.string(), "-H", "Expect:", curl_url, "-o", "/dev/null"};
        const std::vector<std::string> get = {"curl", "-sS", "-f", curl_url, "-o", "/dev/null"};
        if (r % 2 == 0) {
            up_ours = ours_upload(w);
            up_curl = run_curl(put);
            down_ours = ours_download(w);
            down_curl = run_curl(get);
        } else {
            up_curl = run_curl(put);
            up_ours = ours_upload(w);
            down_curl = run_curl(get);
            down_ours = ours_download(w);
        }
        std::error_code rm;
        fs::remove_all(dir / "config" / "Quorvalen" / "config" / cases::media_cache::kDirName, rm);
        std::printf("round %d\n", r + 1);
        print("upload", w.bytes, up_ours, up_curl);
        print("download", w.bytes, down_ours, down_curl);
    }

    ::close(stop_pipe[1]);
    ::waitpid(fake, nullptr, 0);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
