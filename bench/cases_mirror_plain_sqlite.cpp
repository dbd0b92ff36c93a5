// The plain-SQLite half of the mirror benchmark: the mirror's statement code compiled against
// libsqlite3, run on an unencrypted file with the same connection settings and schema. It reads
// one phase per line from standard input ("<phase> <count>", see cases_mirror_workload.hpp),
// runs it and answers with one line of figures, so the benchmark can interleave the halves.
//   cases_mirror_plain_sqlite <database file> <cases>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "cases/mirror/schema.hpp"
#include "cases_mirror_workload.hpp"

namespace {

// The same open as the mirror's, without the key.
cases::mirror::SharedConnection open_plain(const char* path) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path, &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    auto shared = std::make_shared<cases::mirror::SharedMirror>();
    shared->connection = cases::mirror::MirrorConnection(raw);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "open: %s\n", shared->connection.last_error().c_str());
        return nullptr;
    }
    cases::mirror::apply_connection_settings(shared->connection);
    if (auto st = cases::mirror::apply_schema(shared->connection); !st) {
        std::fprintf(stderr, "%s\n", st.error().c_str());
        return nullptr;
    }
    return shared;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: cases_mirror_plain_sqlite <database file> <cases>\n", stderr);
        return 2;
    }
    auto db = open_plain(argv[1]);
    if (!db) return 1;
    bench_cases::Workload work(db, std::atoi(argv[2]));
    std::cout << "sqlite " << sqlite3_libversion() << std::endl;
    std::string phase;
    int count = 0;
    while (std::cin >> phase >> count) {
        const auto figures = work.run(phase, count);
        std::cout << (figures ? bench_cases::to_line(*figures) : std::string("\n")) << std::flush;
    }
    return 0;
}
