// The plain-SQLite half of the mirror benchmark: the mirror's statement code compiled against
// libsqlite3, run on an unencrypted file with the same connection settings and schema.
//   cases_mirror_plain_sqlite <database file> <second database file> <result file>

#include <fstream>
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
    if (argc != 4) {
        std::fputs("usage: cases_mirror_plain_sqlite <database file> <second database file> <result file>\n", stderr);
        return 2;
    }
    auto main_db = open_plain(argv[1]);
    auto nosync_db = open_plain(argv[2]);
    if (!main_db || !nosync_db) return 1;
    auto figures = bench_cases::run_workload(main_db, nosync_db);
    std::ofstream(argv[3]) << bench_cases::to_line(figures) << "sqlite " << sqlite3_libversion() << "\n";
    return 0;
}
