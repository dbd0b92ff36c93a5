// Media drain benchmark: one pass of the media drain over N waiting pictures (8 KiB each, one per
// case, every case delivered, as after a restore whose cases went out first) against the fake
// cloud on 127.0.0.1, beside a plain loop that does what a pass cannot do without: per item it
// reads the meta file, opens the sealed data, asks for the upload URL, PUTs the bytes, confirms,
// moves the data file into a cache folder beside a record of it (written through a temporary
// file, flushed to disk) and removes the meta file, over one kept libcurl handle. Both sides run
// in the same process, in rounds that take turns on which goes first, each side against a fake of
// its own started afresh for the round (the fake's answers then cost the same for both). Then all
// of it again at 10 N and 100 N.
//
// Printed per size and side (median of the rounds): the whole pass, the time per item over the
// first tenth of the items and over the last tenth (a pass that costs what it sends keeps the
// two alike, whatever waits behind), and per item: listings of the outbox folders (opendir of
// them, with their number in the whole pass; for the drain also its index's own count of
// listings of the outbox folder), connections opened (connect), calls that wait for the disk
// (fsync, fdatasync), mkdir calls that failed (a folder prepared from "/" at every use) and
// threads started. Then how the time per item grows from N to 10 N and 100 N, and the drain's
// time over the plain loop's.
//
// The counters are the process's own calls, counted by the executable's definitions of those
// calls in place of the C library's (an atomic add each, charged to both sides alike); the fake's
// threads make none of them while a side runs.
//
// Usage: cases_media_drain_bench [N (default 200)] [rounds per size (default 2)]
//   sizes N, 10 N and 100 N: 200, 2000 and 20000 by default.
// The folders live in fresh folders under TMPDIR (default /tmp), removed at the end.

#include <curl/curl.h>
#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cases/api/media_upload.hpp"
#include "cases/cloud_env.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "cases/media/outbox_index.hpp"
#include "cases/media/sealed_media.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "support/crash_child_env.hpp"
#include "support/fake_cloud.hpp"
#include "support/private_home.hpp"
#include "util/atomic_file.hpp"

namespace fs = std::filesystem;
namespace crypto = cases::crypto;

namespace {

constexpr size_t kPictureBytes = 8 * 1024;
constexpr const char* kPeerOutbox = "peer-outbox";

// The calls counted while a side runs.
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_listings{0};
std::atomic<uint64_t> g_connects{0};
std::atomic<uint64_t> g_syncs{0};
std::atomic<uint64_t> g_failed_mkdirs{0};
std::atomic<uint64_t> g_threads{0};

bool counting() { return g_counting.load(std::memory_order_relaxed); }

template <class F>
F next_definition(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {
DIR* opendir(const char* name) {
    static const auto real = next_definition<DIR* (*)(const char*)>("opendir");
    if (counting()) {
        const std::string_view path(name);
        if (path.find(cases::media_outbox::kDirName) != std::string_view::npos ||
            path.find(kPeerOutbox) != std::string_view::npos) {
            g_listings.fetch_add(1);
        }
    }
    return real(name);
}
int connect(int fd, const struct sockaddr* addr, socklen_t len) {
    static const auto real = next_definition<int (*)(int, const struct sockaddr*, socklen_t)>("connect");
    if (counting()) g_connects.fetch_add(1);
    return real(fd, addr, len);
}
int fsync(int fd) {
    static const auto real = next_definition<int (*)(int)>("fsync");
    if (counting()) g_syncs.fetch_add(1);
    return real(fd);
}
int fdatasync(int fd) {
    static const auto real = next_definition<int (*)(int)>("fdatasync");
    if (counting()) g_syncs.fetch_add(1);
    return real(fd);
}
int mkdir(const char* path, mode_t mode) {
    static const auto real = next_definition<int (*)(const char*, mode_t)>("mkdir");
    const int r = real(path, mode);
    if (r != 0 && counting()) g_failed_mkdirs.fetch_add(1);
    return r;
}
int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    static const auto real =
        next_definition<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
    if (counting()) g_threads.fetch_add(1);
    return real(thread, attr, start, arg);
}
}

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One side's pass over n items.
struct Pass {
    double total_s = 0;
    double first_ms = 0;  // per item, over the first tenth
    double last_ms = 0;   // per item, over the last tenth
    double listings = 0;  // per item, each figure below too
    double index_listings = 0;
    double connects = 0;
    double syncs = 0;
    double failed_mkdirs = 0;
    double threads = 0;
};

// The per-item figures of a pass from the moments each item was done.
bool time_pass(Clock::time_point start, const std::vector<Clock::time_point>& done, size_t n, Pass& p) {
    if (done.size() != n) {
        std::fprintf(stderr, "%zu of %zu items went\n", done.size(), n);
        return false;
    }
    const size_t k = std::max<size_t>(1, n / 10);
    p.total_s = seconds(done.back() - start);
    p.first_ms = 1e3 * seconds(done[k - 1] - start) / static_cast<double>(k);
    const Clock::time_point before_last = n > k ? done[n - k - 1] : start;
    p.last_ms = 1e3 * seconds(done.back() - before_last) / static_cast<double>(k);
    return true;
}

void start_counting() {
    for (auto* c : {&g_listings, &g_connects, &g_syncs, &g_failed_mkdirs, &g_threads}) c->store(0);
    g_counting.store(true);
}

void stop_counting(size_t n, Pass& p) {
    g_counting.store(false);
    const double items = static_cast<double>(n);
    p.listings = static_cast<double>(g_listings.load()) / items;
    p.connects = static_cast<double>(g_connects.load()) / items;
    p.syncs = static_cast<double>(g_syncs.load()) / items;
    p.failed_mkdirs = static_cast<double>(g_failed_mkdirs.load()) / items;
    p.threads = static_cast<double>(g_threads.load()) / items;
}

std::string media_id(size_t i) { return fmt::format("bench-media-{:06}", i); }
std::string case_id(size_t i) { return fmt::format("bench-case-{:06}", i); }

// n items in `folder` as a writer leaves them (data file, then meta file), each data file a copy
// of `sealed`.
bool fill(const fs::path& folder, size_t n, const std::string& sealed) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (size_t i = 0; i < n; ++i) {
        const cases::MediaMeta m{media_id(i), case_id(i), "cap", "screenshot", "image/png", std::nullopt};
        std::ofstream(folder / (m.media_client_uuid + ".png"), std::ios::binary) << sealed;
        std::ofstream meta(folder / (m.media_client_uuid + ".json"), std::ios::binary);
        meta << cases::MediaMeta::to_json(m);
        if (!meta) return false;
    }
    return true;
}

// The media drain, one pass.
bool engine_pass(size_t n, Pass& p) {
    cases::sync::DeliveredPairs delivered;
    delivered.reserve(n);
    for (size_t i = 0; i < n; ++i) delivered.emplace_back(case_id(i), "srv-" + case_id(i));
    cases::sync::mark_cases_delivered(delivered);
    std::vector<Clock::time_point> done;
    done.reserve(n);
    cases::sync::set_media_moved_hook_for_tests([&done] { done.push_back(Clock::now()); });
    const uint64_t index_listings0 = cases::media_outbox::index::root_listings();
    start_counting();
    const auto t0 = Clock::now();
    cases::sync::drain_media_outbox();
    stop_counting(n, p);
    cases::sync::set_media_moved_hook_for_tests({});
    p.index_listings = static_cast<double>(cases::media_outbox::index::root_listings() - index_listings0) / static_cast<double>(n);
    // What the pass started behind it (the count of waiting work) ends before the other side.
    while (cases::sync::drain_passes_running() > 0 || cases::sync::outbox_scans_outstanding() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return time_pass(t0, done, n, p);
}

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

struct UploadBody {
    const crypto::Bytes* bytes = nullptr;
    size_t at = 0;
};

size_t read_body(char* into, size_t size, size_t count, void* user) {
    auto* b = static_cast<UploadBody*>(user);
    const size_t n = std::min(size * count, b->bytes->size() - b->at);
    std::copy_n(b->bytes->begin() + static_cast<std::ptrdiff_t>(b->at), n, into);
    b->at += n;
    return n;
}

// One exchange on the kept handle: its status and reply, or 0.
// A POST of `json`, or a PUT of `upload`.
long exchange(CURL* c, const std::string& url, const std::string* json, const crypto::Bytes* upload, std::string& reply) {
    curl_easy_reset(c);
    reply.clear();
    curl_slist* h = nullptr;
    h = curl_slist_append(h, "Expect:");
    UploadBody body{upload, 0};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    if (json != nullptr) {
        h = curl_slist_append(h, "Content-Type: application/json");
        h = curl_slist_append(h, "Authorization: Bearer bench-token");
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, json->data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json->size()));
    } else if (upload != nullptr) {
        h = curl_slist_append(h, "Content-Type: image/png");
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, read_body);
        curl_easy_setopt(c, CURLOPT_READDATA, &body);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload->size()));
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(h);
    return rc == CURLE_OK ? status : 0;
}

// The plain loop over the items of `folder`, listed once.
bool peer_pass(const fs::path& folder, const fs::path& cache, const std::string& base, size_t n, Pass& p) {
    std::error_code ec;
    fs::create_directories(cache, ec);
    std::vector<Clock::time_point> done;
    done.reserve(n);
    CURL* c = curl_easy_init();
    std::string reply;
    bool ok = true;
    start_counting();
    const auto t0 = Clock::now();
    std::vector<fs::path> metas;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const fs::path path = folder / e->d_name;
            if (path.extension() == ".json") metas.push_back(path);
        }
        ::closedir(d);
    }
    for (const fs::path& meta_path : metas) {
        std::ifstream in(meta_path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto meta = cases::MediaMeta::from_json(text);
        fs::path data = meta_path;
        data.replace_extension(".png");
        auto plain = meta ? cases::media::read_sealed_media(data, 1 << 20) : std::nullopt;
        if (!plain) {
            ok = false;
            break;
        }
        const std::string api = base + "/cases/srv-" + meta->case_client_uuid + "/media";
        const std::string presign = cases::api::presign_body(*meta);
        if (exchange(c, api + "/presign", &presign, nullptr, reply) != 200) {
            ok = false;
            break;
        }
        const auto target = nlohmann::json::parse(reply);
        if (exchange(c, target.at("url").get<std::string>(), nullptr, &*plain, reply) != 200) {
            ok = false;
            break;
        }
        const std::string confirm =
            cases::api::confirm_body(plain->size(), cases::api::sha256_hex(*plain), meta->duration_ms);
        const std::string id = target.at("mediaExternalId").get<std::string>();
        if (exchange(c, api + "/" + id + "/confirm", &confirm, nullptr, reply) != 200) {
            ok = false;
            break;
        }
        fs::rename(data, cache / data.filename(), ec);
        // The cache's record of the file, written to stay as the drain writes its own.
        if (!util::write_file_atomic(cache / meta_path.filename(), text)) {
            ok = false;
            break;
        }
        fs::remove(meta_path, ec);
        done.push_back(Clock::now());
    }
    stop_counting(n, p);
    curl_easy_cleanup(c);
    if (!ok) std::fprintf(stderr, "the plain loop failed at item %zu\n", done.size());
    return ok && time_pass(t0, done, n, p);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The medians of the rounds, field by field.
Pass median_of(const std::vector<Pass>& rounds) {
    Pass m;
    for (double Pass::*f : {&Pass::total_s, &Pass::first_ms, &Pass::last_ms, &Pass::listings, &Pass::index_listings,
                            &Pass::connects, &Pass::syncs, &Pass::failed_mkdirs, &Pass::threads}) {
        std::vector<double> v;
        for (const Pass& p : rounds) v.push_back(p.*f);
        m.*f = median(v);
    }
    return m;
}

void print(const char* side, size_t n, const Pass& p, bool engine) {
    const double items = static_cast<double>(n);
    std::printf("  %-6s %6zu items: %8.2f s | per item: first tenth %7.3f ms, last tenth %7.3f ms | listings %.4f "
                "(%.0f a pass",
                side, n, p.total_s, p.first_ms, p.last_ms, p.listings, p.listings * items);
    if (engine) std::printf(", the index's %.0f", p.index_listings * items);
    std::printf(")");
    std::printf(", connects %.3f, syncs %.2f, failed mkdirs %.2f, threads %.3f\n", p.connects, p.syncs, p.failed_mkdirs,
                p.threads);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t n = argc > 1 ? static_cast<size_t>(std::max(1L, std::atol(argv[1]))) : 200;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;

    crypto::ensure_sodium();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    crypto::SecretKey key;
    crypto::random_bytes(key.data(), key.size());

    const size_t sizes[] = {n, 10 * n, 100 * n};
    Pass engine_at[3], peer_at[3];
    for (int s = 0; s < 3; ++s) {
        const size_t size = sizes[s];
        std::vector<Pass> engine, peer;
        for (int r = 0; r < rounds; ++r) {
            // A private configuration, data and cache folder for the round, and a fake per side.
            const test_support::PrivateHome home;
            test_support::FakeCloud engine_cloud(1'000'000), peer_cloud(1'000'000);
            for (auto* cloud : {&engine_cloud, &peer_cloud}) cloud->log_storage_bodies(false);
            cases::CloudEnv env = test_support::keyed_cloud_env(key);
            const std::string base = engine_cloud.base_url();
            env.account = [base] { return cases::api::CloudAccount{base, "bench-token"}; };
            cases::set_cloud_env(std::move(env));
            cases::media_cache::reset_index_for_tests();

            // One sealed picture, copied into every item.
            std::string picture(kPictureBytes, '\0');
            crypto::random_bytes(reinterpret_cast<uint8_t*>(picture.data()), picture.size());
            const fs::path sample = home / "sample.png";
            const crypto::ByteView plain(reinterpret_cast<const uint8_t*>(picture.data()), picture.size());
            auto outbox = cases::media_outbox::dir();
            if (!outbox || !cases::media::write_sealed_media(sample, plain)) {
                std::fprintf(stderr, "the sample could not be sealed\n");
                return 1;
            }
            std::ifstream in(sample, std::ios::binary);
            const std::string sealed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const fs::path peer_folder = home / kPeerOutbox;
            if (!fill(*outbox, size, sealed) || !fill(peer_folder, size, sealed)) {
                std::fprintf(stderr, "the outboxes could not be filled\n");
                return 1;
            }
            // Written well before the pass, as a restore's are: its cases go out first.
            for (const fs::path& folder : {*outbox, peer_folder}) {
                fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::minutes(1));
            }

            Pass e, p;
            bool ok = true;
            auto run_engine = [&] { ok = ok && engine_pass(size, e); };
            auto run_peer = [&] { ok = ok && peer_pass(peer_folder, home / "peer-cache", peer_cloud.base_url(), size, p); };
            if (r % 2 == 0) {
                run_engine();
                run_peer();
            } else {
                run_peer();
                run_engine();
            }
            if (!ok) return 1;
            std::printf("round %d (%s first)\n", r + 1, r % 2 == 0 ? "drain" : "plain");
            print("drain", size, e, true);
            print("plain", size, p, false);
            engine.push_back(e);
            peer.push_back(p);
            cases::set_cloud_env(cases::CloudEnv::system());
            cases::media_cache::reset_index_for_tests();
        }
        engine_at[s] = median_of(engine);
        peer_at[s] = median_of(peer);
    }

    std::printf("\nmedian of %d rounds per size\n", rounds);
    for (int s = 0; s < 3; ++s) {
        print("drain", sizes[s], engine_at[s], true);
        print("plain", sizes[s], peer_at[s], false);
    }
    auto per_item = [](const Pass& p, size_t items) { return 1e3 * p.total_s / static_cast<double>(items); };
    for (int s = 1; s < 3; ++s) {
        std::printf("from %zu to %zu items, time per item: drain x%.2f (last tenth x%.2f), plain x%.2f\n", n, sizes[s],
                    per_item(engine_at[s], sizes[s]) / per_item(engine_at[0], n), engine_at[s].last_ms / engine_at[0].last_ms,
                    per_item(peer_at[s], sizes[s]) / per_item(peer_at[0], n));
    }
    for (int s = 0; s < 3; ++s) {
        std::printf("%6zu items: drain / plain x%.2f; drain's last tenth / first tenth x%.2f\n", sizes[s],
                    engine_at[s].total_s / peer_at[s].total_s, engine_at[s].last_ms / engine_at[s].first_ms);
    }
    curl_global_cleanup();
    return 0;
}
