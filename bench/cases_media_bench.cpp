// Media transfer benchmark: a video clip uploaded through the multipart upload (the sealed
// outbox file opened a chunk at a time inside 8 MiB part bodies) and downloaded through the
// program's real path (URL request, resumable download sealed chunk by chunk into the media
// cache's temporary file, flushed to disk and committed into the cache), beside the curl
// command-line tool moving the same number of bytes to the same object store: one PUT of the
// sealed file, which the fake writes to a file of its own and then deletes (as it does with
// ours), and a GET of the very object ours downloads, into a file in the folder that holds the
// media cache (same disk, no flush to disk: curl does not make it durable), for reference once
// more followed by a flush of that file to disk (as ours makes its file durable), and once into
// /dev/null, which only tells what the network side alone costs. Rounds are interleaved in one
// run. The fake, like a real server, keeps connections open between requests and sends with
// TCP_NODELAY; both sides may reuse a connection. The fake cloud runs in a child process of its own and every
// measured transfer in a fresh child, so each figure's peak resident memory is that transfer's
// alone (the parent never holds the clip; the same figure /usr/bin/time -v reports), and the
// fake's own peak is taken over each transfer (its peak reset before it starts). Each size
// gets the median speed and the largest peaks of its rounds; with more than one size, a last
// table says how time and peak memory grew from the first size to each other one.
// The configuration folder (outbox, progress file, media cache, settings) lives in a fresh
// folder under TMPDIR (default /tmp); the fake's stored objects in one under /dev/shm (memory)
// when that exists, else under TMPDIR as well; a size's files are deleted before the next size
// starts. Disk needed: about twice the largest clip (the clip and one download at a time; each
// download is deleted when it was measured); the fake holds up to twice the largest clip (the
// object and, while a clip is uploaded again, its new parts or curl's PUT).
//   cases_media_bench [MiB[,MiB...] (default 200)] [rounds (default 3)]
//   cases_media_bench 200,2048 3

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cases/cloud_env.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/crypto/seal_stream.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/download.hpp"
#include "cases/media/multipart_upload.hpp"
#include "cases/media/outbox.hpp"
#include "cases/sync/sync_counts.hpp"
#include "platform/http_client.hpp"
#include "support/fake_cloud.hpp"

extern char** environ;

namespace fs = std::filesystem;
namespace crypto = cases::crypto;

namespace {

// Where the fake keeps its objects, when it exists.
constexpr const char* kFakeStorageDir = "/dev/shm";

// Requests the fake serves on one connection before it closes it: more than any transfer here makes.
constexpr size_t kKeptRequests = 100'000;

struct Figures {
    double seconds = 0;
    double transfer_seconds = 0;  // upload: from the first byte sent to the last
    double cpu_seconds = 0;       // user and system time of the transferring process
    long peak_kib = 0;
    long fake_peak_kib = 0;  // the fake cloud's, over the same transfer
    bool ok = false;
};

struct World {
    std::string base;
    pid_t fake = 0;
    crypto::SecretKey key;
    fs::path data_path;  // the sealed clip in the outbox
    uint64_t bytes = 0;
    std::string fake_storage;  // the folder that holds the fake's objects
};

double cpu_seconds(const rusage& ru) {
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(ru.ru_utime) + s(ru.ru_stime);
}

// The fake's peak resident memory is reset before a transfer and read after it.
void reset_peak(pid_t pid) { std::ofstream(fmt::format("/proc/{}/clear_refs", pid)) << "5"; }
long peak_kib(pid_t pid) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}
// Every measured transfer starts on a settled disk: what an earlier step left to write back (the
// clip just made, curl's unsynced download) is on disk first, so that no side's flush to disk
// also waits for it.
template <class F>
Figures watching_fake(const World& w, F&& transfer) {
    ::sync();
    reset_peak(w.fake);
    Figures f = transfer();
    f.fake_peak_kib = peak_kib(w.fake);
    return f;
}

void install_env(const World& w) {
    cases::CloudEnv env;
    const std::string base = w.base;
    env.account = [base] { return cases::api::CloudAccount{base, "bench-token"}; };
    const crypto::SecretKey key = w.key;
    env.seal = [key](crypto::ByteView b) { return std::optional<crypto::Bytes>(crypto::seal_with(key, b)); };
    env.unseal = [key](crypto::ByteView b) { return crypto::unseal_with(key, b); };
    env.media_key = [key] { return std::optional<crypto::SecretKey>(key); };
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
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
        Figures f{.seconds = s, .cpu_seconds = cpu_seconds(ru), .peak_kib = ru.ru_maxrss, .ok = ok};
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

// Runs a command-line tool (curl, sync); its wall time, CPU time and peak memory.
Figures run_tool(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return {.seconds = s,
            .cpu_seconds = cpu_seconds(ru),
            .peak_kib = ru.ru_maxrss,
            .ok = WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

cases::MediaMeta clip_meta() {
    return {.media_client_uuid = "bench-clip", .case_client_uuid = "bench-case", .capture_client_uuid = "cap",
            .kind = "video_clip", .content_type = "video/mp4", .duration_ms = 1000};
}

Figures ours_upload(const World& w) {
    std::error_code ec;
    fs::remove(cases::media_outbox::sibling(w.data_path, "part"), ec);  // no resumption
    return watching_fake(w, [&] {
      return in_child([&] {
        install_env(w);
        cases::sync::sync_counts().media_upload_bytes_sent = 0;
        TransferWatch watch(w.bytes);
        auto out = cases::api::multipart_upload_clip({w.base, "bench-token"}, "srv-bench", clip_meta(), w.data_path);
        if (!out) std::fprintf(stderr, "upload: %s\n", out.error().message.c_str());
        else if (out->kind != cases::api::MediaUploadOutcome::Kind::Uploaded) std::fprintf(stderr, "upload: %s\n", out->message.c_str());
        return out && out->kind == cases::api::MediaUploadOutcome::Kind::Uploaded;
      });
    });
}

Figures ours_download(const World& w) {
    return watching_fake(w, [&] {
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
    });
}

// The presigned URL of the uploaded clip, as the download asks for it.
std::optional<std::string> clip_url(const World& w) {
    platform::http::Request r;
    r.url = w.base + "/cases/srv-bench/media/bench-clip/url";
    r.bearer_token = "bench-token";
    auto reply = platform::http::perform(r);
    if (!reply || reply->status != 200) return std::nullopt;
    const auto doc = nlohmann::json::parse(reply->body, nullptr, false);
    if (!doc.is_object() || !doc.contains("url") || !doc["url"].is_string()) return std::nullopt;
    return doc["url"].get<std::string>();
}

double mbps(uint64_t bytes, const Figures& f) { return f.seconds > 0 ? bytes / 1e6 / f.seconds : 0; }

void print(const char* what, uint64_t bytes, const Figures& ours, const Figures& curl) {
    std::printf("%-9s ours %8.1f MB/s %8ld KiB peak (fake %7ld) cpu %5.2f s%s | curl %8.1f MB/s %8ld KiB peak (fake %7ld) cpu %5.2f s%s | ratio %.2f\n",
                what, mbps(bytes, ours), ours.peak_kib, ours.fake_peak_kib, ours.cpu_seconds, ours.ok ? "" : " FAILED",
                mbps(bytes, curl), curl.peak_kib, curl.fake_peak_kib, curl.cpu_seconds, curl.ok ? "" : " FAILED",
                mbps(bytes, curl) > 0 ? mbps(bytes, ours) / mbps(bytes, curl) : 0.0);
    if (ours.transfer_seconds > 0 && bytes > (16u << 20)) {  // smaller clips are sent whole by the drain
        const double t = bytes / 1e6 / ours.transfer_seconds;
        std::printf("%-9s ours %8.1f MB/s while the parts were sent (open, API calls: %.2f s)%*s| ratio %.2f\n",
                    "  parts", t, ours.seconds - ours.transfer_seconds, 1, "", mbps(bytes, curl) > 0 ? t / mbps(bytes, curl) : 0.0);
    }
}

// One side of one job over the rounds of a size: the median time and the largest peaks.
struct Summary {
    double seconds = 0;
    long peak_kib = 0;
    long fake_peak_kib = 0;
    bool ok = true;
};
Summary summarise(const std::vector<Figures>& rounds) {
    Summary s;
    std::vector<double> times;
    for (const Figures& f : rounds) {
        times.push_back(f.seconds);
        s.peak_kib = std::max(s.peak_kib, f.peak_kib);
        s.fake_peak_kib = std::max(s.fake_peak_kib, f.fake_peak_kib);
        s.ok = s.ok && f.ok;
    }
    std::sort(times.begin(), times.end());
    s.seconds = times.empty() ? 0 : times.size() % 2 == 1 ? times[times.size() / 2]
                                                          : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    return s;
}

struct SizeResult {
    double mib = 0;
    uint64_t bytes = 0;
    Summary up_ours, up_curl, down_ours, down_curl, down_curl_null, down_curl_sync;
};

void print_median(const char* what, uint64_t bytes, const Summary& ours, const Summary& curl) {
    const double o = ours.seconds > 0 ? bytes / 1e6 / ours.seconds : 0;
    const double c = curl.seconds > 0 ? bytes / 1e6 / curl.seconds : 0;
    std::printf("%-9s ours %8.1f MB/s %8ld KiB peak (fake %7ld)%s | curl %8.1f MB/s %8ld KiB peak (fake %7ld)%s | ratio %.2f\n",
                what, o, ours.peak_kib, ours.fake_peak_kib, ours.ok ? "" : " FAILED", c, curl.peak_kib,
                curl.fake_peak_kib, curl.ok ? "" : " FAILED", c > 0 ? o / c : 0.0);
}

// Makes the sealed clip of w.bytes random bytes in a child, so that no child forked later
// starts with its pages.
bool make_clip(const World& w) {
    const Figures made = in_child([&] {
        FILE* out = std::fopen(w.data_path.c_str(), "wb");
        if (out == nullptr) return false;
        uint64_t left = w.bytes;
        auto sealed = crypto::write_sealed(w.key, ::fileno(out), [&left](std::span<uint8_t> buf) -> util::Result<size_t> {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
            crypto::random_bytes(buf.data(), n);
            left -= n;
            return n;
        });
        return std::fclose(out) == 0 && sealed.has_value();
    });
    return made.ok;
}

std::optional<SizeResult> run_size(World& w, const fs::path& dir, double mib, int rounds) {
    w.bytes = static_cast<uint64_t>(mib * 1048576.0);
    w.data_path = dir / "bench-clip.mp4";
    if (!make_clip(w)) return std::nullopt;
    std::printf("media transfer of %.1f MiB (%llu bytes) on loopback, %d rounds, folders under %s\n", mib,
                static_cast<unsigned long long>(w.bytes), rounds, dir.parent_path().c_str());
    std::printf("  upload:   ours = multipart upload from the sealed outbox file (opened chunk by chunk, 8 MiB parts,\n"
                "            presign + PUT each, completion), curl = one PUT of the sealed file (curl -T)\n"
                "  download: ours = URL request, GET sealed chunk by chunk into the cache's file, fsync, rename,\n"
                "            cache commit; curl = GET into a file beside the cache (no fsync); '+fsync': the same,\n"
                "            then the file flushed to disk (sync FILE), as ours does; 'to null': curl into /dev/null,\n"
                "            the network side alone (both lines for reference only)\n"
                "  the fake keeps connections open and sends with TCP_NODELAY; it writes every PUT body to a file\n"
                "  (its objects under %s)\n",
                w.fake_storage.c_str());
    // curl's PUT goes to a key the fake answers without keeping the body; its GET reads the clip
    // ours uploaded.
    const std::string put_url = w.base + "/storage/curl-object?X-Sig=bench";
    std::optional<std::string> get_url;
    std::vector<Figures> up_ours, up_curl, down_ours, down_curl, down_curl_null, down_curl_sync;
    const fs::path curl_file = dir / "config" / "curl-download.bin";  // beside the media cache
    for (int r = 0; r < rounds; ++r) {
        // Alternate who goes first, so a warm cache favours neither.
        const std::vector<std::string> put = {"curl", "-sS", "-f", "-T", w.data_path.string(), "-H", "Expect:", put_url, "-o", "/dev/null"};
        auto curl_put = [&] { return watching_fake(w, [&] { return run_tool(put); }); };
        // With `durable`, the file is then flushed to disk (coreutils sync on the file: fsync), as
        // ours does; both tools' times and CPU add up.
        auto curl_get = [&](const fs::path& to, bool durable = false) {
            if (!get_url) get_url = clip_url(w);
            if (!get_url) return Figures{};
            Figures f = watching_fake(w, [&] { return run_tool({"curl", "-sS", "-f", *get_url, "-o", to.string()}); });
            if (durable) {
                const Figures synced = run_tool({"sync", to.string()});
                f.seconds += synced.seconds;
                f.cpu_seconds += synced.cpu_seconds;
                f.peak_kib = std::max(f.peak_kib, synced.peak_kib);
                f.ok = f.ok && synced.ok;
            }
            std::error_code ec;
            if (to != "/dev/null") f.ok = f.ok && fs::file_size(to, ec) == w.bytes && !ec;
            fs::remove(curl_file, ec);
            return f;
        };
        // Ours downloads into the cache; the next download must not find it there.
        auto ours_get = [&] {
            Figures f = ours_download(w);
            std::error_code rm;
            fs::remove_all(dir / "config" / "Quorvalen" / "config" / cases::media_cache::kDirName, rm);
            return f;
        };
        if (r % 2 == 0) {
            up_ours.push_back(ours_upload(w));
            up_curl.push_back(curl_put());
            down_ours.push_back(ours_get());
            down_curl.push_back(curl_get(curl_file));
            down_curl_sync.push_back(curl_get(curl_file, true));
            down_curl_null.push_back(curl_get("/dev/null"));
        } else {
            up_curl.push_back(curl_put());
            up_ours.push_back(ours_upload(w));
            down_curl_null.push_back(curl_get("/dev/null"));
            down_curl_sync.push_back(curl_get(curl_file, true));
            down_curl.push_back(curl_get(curl_file));
            down_ours.push_back(ours_get());
        }
        std::printf("round %d\n", r + 1);
        print("upload", w.bytes, up_ours.back(), up_curl.back());
        print("download", w.bytes, down_ours.back(), down_curl.back());
        print("  +fsync", w.bytes, down_ours.back(), down_curl_sync.back());
        print("  to null", w.bytes, down_ours.back(), down_curl_null.back());
        std::fflush(stdout);
    }
    SizeResult out{mib,
                   w.bytes,
                   summarise(up_ours),
                   summarise(up_curl),
                   summarise(down_ours),
                   summarise(down_curl),
                   summarise(down_curl_null),
                   summarise(down_curl_sync)};
    std::printf("median of %d rounds (peaks: the largest)\n", rounds);
    print_median("upload", w.bytes, out.up_ours, out.up_curl);
    print_median("download", w.bytes, out.down_ours, out.down_curl);
    print_median("  +fsync", w.bytes, out.down_ours, out.down_curl_sync);
    print_median("  to null", w.bytes, out.down_ours, out.down_curl_null);
    std::error_code ec;
    fs::remove(w.data_path, ec);
    fs::remove(cases::media_outbox::sibling(w.data_path, "part"), ec);
    return out;
}

// How time and peak memory grew from the first size to each other one.
void print_growth(const std::vector<SizeResult>& sizes) {
    if (sizes.size() < 2) return;
    const SizeResult& a = sizes.front();
    std::printf("growth from %.0f MiB (time ×, peak KiB before → after)\n", a.mib);
    for (size_t i = 1; i < sizes.size(); ++i) {
        const SizeResult& b = sizes[i];
        std::printf("to %.0f MiB (size ×%.1f)\n", b.mib, b.mib / a.mib);
        auto line = [](const char* what, const Summary& x, const Summary& y) {
            std::printf("  %-14s time ×%5.2f   peak %8ld → %8ld KiB   fake peak %8ld → %8ld KiB\n", what,
                        x.seconds > 0 ? y.seconds / x.seconds : 0.0, x.peak_kib, y.peak_kib, x.fake_peak_kib,
                        y.fake_peak_kib);
        };
        line("upload ours", a.up_ours, b.up_ours);
        line("upload curl", a.up_curl, b.up_curl);
        line("download ours", a.down_ours, b.down_ours);
        line("download curl", a.down_curl, b.down_curl);
        line("  curl +fsync", a.down_curl_sync, b.down_curl_sync);
        line("  curl to null", a.down_curl_null, b.down_curl_null);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<double> sizes;
    {
        std::stringstream list(argc > 1 ? argv[1] : "200");
        for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::atof(item.c_str()));
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (sizes.empty() || std::any_of(sizes.begin(), sizes.end(), [](double m) { return !(m > 0); }) || rounds < 1) {
        std::fprintf(stderr, "usage: cases_media_bench [MiB[,MiB...]] [rounds]\n");
        return 2;
    }
    crypto::ensure_sodium();

    // The fake cloud in a child: it reports its port, then serves until the pipe closes, and
    // deletes its stored objects on the way out.
    int port_pipe[2], stop_pipe[2];
    if (::pipe(port_pipe) != 0 || ::pipe(stop_pipe) != 0) return 1;
    const pid_t fake = ::fork();
    if (fake == 0) {
        ::close(port_pipe[0]);
        ::close(stop_pipe[1]);
        // The object store's files in memory when the machine has a RAM-backed folder: a real
        // one is on another machine, whose disk writes never share this disk's journal with the
        // client's (an fsync here would otherwise also wait for the fake's gigabytes).
        if (::access(kFakeStorageDir, W_OK | X_OK) == 0) ::setenv("TMPDIR", kFakeStorageDir, 1);
        {
            test_support::FakeCloud cloud(kKeptRequests);
            cloud.log_storage_bodies(false);
            // One answer per curl PUT the run makes, no more: the fake looks through its scripted
            // answers for every request, ours included, so a long list would slow ours alone.
            cloud.script("PUT", "/storage/curl-object", {.status = 200}, rounds * static_cast<int>(sizes.size()));
            const std::string base = cloud.base_url();
            (void)!::write(port_pipe[1], base.data(), base.size());
            ::close(port_pipe[1]);
            char c;
            while (::read(stop_pipe[0], &c, 1) > 0) {
            }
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
    w.fake = fake;
    const char* tmp = std::getenv("TMPDIR");
    w.fake_storage = ::access(kFakeStorageDir, W_OK | X_OK) == 0 ? kFakeStorageDir : tmp ? tmp : "/tmp";
    crypto::random_bytes(w.key.data(), w.key.size());
    const fs::path dir = fs::path(tmp ? tmp : "/tmp") / ("qrv-media-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::create_directories(dir / "runtime");
    fs::create_directories(dir / "config");
    fs::permissions(dir / "runtime", fs::perms::owner_all);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);

    std::vector<SizeResult> results;
    int status = 0;
    for (const double mib : sizes) {
        auto r = run_size(w, dir, mib, rounds);
        if (!r) {
            status = 1;
            break;
        }
        results.push_back(*r);
    }
    print_growth(results);

    ::close(stop_pipe[1]);
    ::waitpid(fake, nullptr, 0);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
