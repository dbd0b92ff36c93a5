// Mirror benchmark: N cases over N/5 vehicles saved one by one into the encrypted mirror
// (SQLCipher) and, by a second program started in the same run, into plain SQLite with the very
// same statements. The two halves run phase by phase, alternately, so both see the same machine:
// the table filled in ten steps (cost per case at each step shows how a save grows with the
// table), then, at N cases, new saves with the mirror's settings (a flush to disk per commit),
// new saves without the flush (the codec's own cost), saves of existing cases, and the reads.
//   cases_mirror_bench [--cases N (default 10000)] [--dir folder (default: a fresh folder under /tmp)]

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "cases/crypto/sodium.hpp"
#include "cases/mirror/open.hpp"
#include "cases_mirror_workload.hpp"

extern char** environ;
namespace fs = std::filesystem;

namespace {

// The plain half: a child process spoken to through its standard input and output.
class PlainHalf {
public:
    bool start(const fs::path& db, int cases) {
        int to_child[2], from_child[2];
        if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        const std::string path = db.string(), n = std::to_string(cases);
        char* argv[] = {const_cast<char*>(QRV_PLAIN_SQLITE_HELPER), const_cast<char*>(path.c_str()),
                        const_cast<char*>(n.c_str()), nullptr};
        const int rc = posix_spawn(&pid_, QRV_PLAIN_SQLITE_HELPER, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_child[0]);
        ::close(from_child[1]);
        if (rc != 0) return false;
        in_ = ::fdopen(to_child[1], "w");
        out_ = ::fdopen(from_child[0], "r");
        return in_ && out_ && !line().empty();  // the first line names the library
    }

    std::vector<double> run(const char* phase, int count) {
        std::fprintf(in_, "%s %d\n", phase, count);
        std::fflush(in_);
        return bench_cases::from_line(line());
    }

    const std::string& version() const { return version_; }

    ~PlainHalf() {
        if (in_) std::fclose(in_);
        if (out_) std::fclose(out_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }

private:
    std::string line() {
        char buf[4096];
        if (!std::fgets(buf, sizeof buf, out_)) return {};
        std::string s(buf);
        if (version_.empty()) version_ = s.substr(0, s.find('\n'));
        return s;
    }

    pid_t pid_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    std::string version_;
};

void row(const char* what, double cipher, double plain) {
    std::printf("%-48s %11.4f %11.4f %8.2fx\n", what, cipher, plain, plain > 0 ? cipher / plain : 0.0);
}

double first(const std::optional<std::vector<double>>& v) { return v && !v->empty() ? v->front() : -1.0; }
double first(const std::vector<double>& v) { return v.empty() ? -1.0 : v.front(); }

}  // namespace

int main(int argc, char** argv) {
    int cases = 10'000;
    fs::path dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--cases") == 0) cases = std::max(100, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
    }
    const bool own_dir = dir.empty();
    if (own_dir) dir = fs::temp_directory_path() / ("qrv-mirror-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    cases::crypto::SecretKey key;
    cases::crypto::random_bytes(key.data(), key.size());
    auto conn = cases::mirror::open_mirror_connection(dir / "cipher-mirror.db", key);
    if (!conn) {
        std::fprintf(stderr, "open encrypted mirror: %s\n", conn.error().message.c_str());
        return 1;
    }
    auto shared = std::make_shared<cases::mirror::SharedMirror>();
    shared->connection = std::move(*conn);
    bench_cases::Workload cipher(shared, cases);
    PlainHalf plain;
    if (!plain.start(dir / "plain-mirror.db", cases)) {
        std::fprintf(stderr, "start plain half failed\n");
        return 1;
    }

    const int sample = std::min(500, cases / 10);
    const int fill = cases - 2 * sample;
    std::printf("mirror benchmark: %d cases, %d vehicles, files in %s\n", cases, bench_cases::vehicles_for(cases),
                dir.c_str());
    std::printf("encrypted: SQLCipher on SQLite %s; plain: %s\n", sqlite3_libversion(), plain.version().c_str());
    std::printf("%-48s %11s %11s %9s\n", "operation (ms per operation)", "encrypted", "plain", "ratio");
    for (int step = 0; step < 10; ++step) {
        const int count = fill / 10 + (step == 9 ? fill % 10 : 0);
        const double c = first(cipher.run("fill", count));
        const double p = first(plain.run("fill", count));
        const std::string what = fmt::format("fill, no flush: cases {}..{}", cipher.saved() - count, cipher.saved());
        row(what.c_str(), c, p);
    }
    const double save_c = first(cipher.run("save", sample));
    const double save_p = first(plain.run("save", sample));
    const double nosync_c = first(cipher.run("save-nosync", sample));
    const double nosync_p = first(plain.run("save-nosync", sample));
    const double resave_c = first(cipher.run("resave", sample));
    const double resave_p = first(plain.run("resave", sample));
    const auto read_c = *cipher.run("read", 0);
    const auto read_p = plain.run("read", 0);
    if (read_p.size() < 8) {
        std::fprintf(stderr, "plain half failed\n");
        return 1;
    }
    const std::string at = fmt::format("at {} cases: ", cases);
    row((at + "save a new case").c_str(), save_c, save_p);
    row((at + "  the same, no flush per commit").c_str(), nosync_c, nosync_p);
    row((at + "save an existing case, no flush").c_str(), resave_c, resave_p);
    row("list vehicles, plate filter", read_c[0], read_p[0]);
    row("list vehicles, all", read_c[1], read_p[1]);
    row("load one vehicle's detail", read_c[2], read_p[2]);
    std::printf("rows: filtered %g/%g, all %g/%g, detail %g problems %g diagnostics; failed saves %g/%g\n", read_c[3],
                read_p[3], read_c[4], read_p[4], read_c[5], read_c[6], read_c[7], read_p[7]);
    std::printf("encryption within 2x of plain: save %s, no flush %s, resave %s\n", save_c < 2 * save_p ? "met" : "MISSED",
                nosync_c < 2 * nosync_p ? "met" : "MISSED", resave_c < 2 * resave_p ? "met" : "MISSED");
    std::printf("compare 'save a new case' across runs of --cases 10000 and 100000 for growth\n");
    if (own_dir) fs::remove_all(dir);
    return 0;
}
