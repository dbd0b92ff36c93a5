#pragma once
// One open connection to the mirror, prepared statements with positional parameters, and the
// transaction helpers every multi-statement writer uses. Error texts carry SQLite's message and
// never the statement text (the key statement must not reach a log).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cases/mirror/sqlite_api.hpp"
#include "util/result.hpp"

namespace cases::mirror {

class MirrorConnection {
public:
    MirrorConnection() = default;
    explicit MirrorConnection(sqlite3* db) : db_(db) {}
    MirrorConnection(const MirrorConnection&) = delete;
    MirrorConnection& operator=(const MirrorConnection&) = delete;
    MirrorConnection(MirrorConnection&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}
    MirrorConnection& operator=(MirrorConnection&& o) noexcept;
    ~MirrorConnection();

    [[nodiscard]] sqlite3* handle() const { return db_; }
    [[nodiscard]] bool is_open() const { return db_ != nullptr; }

    // Runs a batch of statements without parameters.
    [[nodiscard]] util::Status exec(const char* sql);
    // The connection's last error as "message (code N)".
    [[nodiscard]] std::string last_error() const;
    // The primary result code of the last failure (SQLITE_NOTADB, SQLITE_BUSY, ...).
    [[nodiscard]] int last_error_code() const;
    // Rows changed by the last completed INSERT, UPDATE or DELETE.
    [[nodiscard]] int changes() const { return sqlite3_changes(db_); }

private:
    sqlite3* db_ = nullptr;
};

// The application's connection, shared with jobs; every operation holds the mutex throughout.
// (A std::mutex is released when its holder unwinds, so there is no poisoned state to take over.)
struct SharedMirror {
    std::mutex mutex;
    MirrorConnection connection;
};
using SharedConnection = std::shared_ptr<SharedMirror>;

class Statement {
public:
    [[nodiscard]] static util::Result<Statement> prepare(MirrorConnection& c, std::string_view sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& o) noexcept : st_(std::exchange(o.st_, nullptr)), db_(o.db_) {}
    Statement& operator=(Statement&& o) noexcept;
    ~Statement();

    // Binding (1-based positions). An absent optional binds NULL.
    Statement& bind(int pos, std::string_view text);
    Statement& bind(int pos, const std::string& text) { return bind(pos, std::string_view(text)); }
    Statement& bind(int pos, const char* text) { return bind(pos, std::string_view(text)); }
    Statement& bind(int pos, const std::optional<std::string>& text);
    Statement& bind(int pos, int64_t value);
    Statement& bind(int pos, std::optional<int32_t> value);
    Statement& bind_null(int pos);

    // true: a row is ready; false: the statement is done.
    [[nodiscard]] util::Result<bool> step();
    // Runs a statement that returns no rows to its end.
    [[nodiscard]] util::Status run();
    // Ready for another execution with new bindings.
    void reset();

    // Column reads that insist on the stored type. Text columns accept TEXT (and NULL for the
    // optional form); integer columns INTEGER (and NULL for the optional form).
    [[nodiscard]] util::Result<std::string> text(int col) const;
    [[nodiscard]] util::Result<std::optional<std::string>> opt_text(int col) const;
    [[nodiscard]] util::Result<int64_t> int64(int col) const;
    [[nodiscard]] util::Result<std::optional<int32_t>> opt_int32(int col) const;
    [[nodiscard]] int column_count() const { return sqlite3_column_count(st_); }

private:
    Statement(sqlite3_stmt* st, sqlite3* db) : st_(st), db_(db) {}
    [[nodiscard]] std::string error() const;

    sqlite3_stmt* st_ = nullptr;
    sqlite3* db_ = nullptr;
};

// Prepares `sql`, binds `args` to ?1, ?2, ... in order and runs it to its end.
template <class... Args>
[[nodiscard]] util::Status run_statement(MirrorConnection& c, std::string_view sql, const Args&... args) {
    auto st = Statement::prepare(c, sql);
    if (!st) return std::unexpected(st.error());
    int pos = 0;
    (st->bind(++pos, args), ...);
    return st->run();
}

// "local-" followed by the SQL wildcard: tells rows made on this machine from server rows.
inline constexpr std::string_view kLocalIdPattern = "local-%";

// Runs `body` between "BEGIN DEFERRED" and "COMMIT". The first failure (the BEGIN and the
// COMMIT included) rolls back with "ROLLBACK", whose own failure is ignored, and is returned.
// Inside a transaction that the caller opened, `body` runs under a savepoint instead: a failure
// undoes only its own writes, and the caller's transaction decides the rest.
template <class Body>
[[nodiscard]] util::Status in_transaction(MirrorConnection& c, Body&& body) {
    if (sqlite3_get_autocommit(c.handle()) == 0) {
        if (auto st = c.exec("SAVEPOINT qrv_nested"); !st) return st;
        util::Status st = body();
        if (!st) (void)c.exec("ROLLBACK TO qrv_nested");
        if (auto rel = c.exec("RELEASE qrv_nested"); !rel && st) st = rel;
        return st;
    }
    if (auto st = c.exec("BEGIN DEFERRED"); !st) return st;
    util::Status st = body();
    if (st) st = c.exec("COMMIT");
    if (!st) (void)c.exec("ROLLBACK");
    return st;
}

// Like in_transaction, but takes the write lock before the first read ("BEGIN IMMEDIATE"), so a
// read-change-write never meets another connection's write in between.
// A connection that is not open fails like every other statement on it.
template <class Body>
[[nodiscard]] util::Status in_write_transaction(MirrorConnection& c, Body&& body) {
    if (!c.is_open()) return util::fail("no database");
    if (sqlite3_get_autocommit(c.handle()) == 0) return in_transaction(c, std::forward<Body>(body));
    QRV_TRY(c.exec("BEGIN IMMEDIATE"));
    util::Status st = body();
    if (st) st = c.exec("COMMIT");
    if (!st) (void)c.exec("ROLLBACK");
    return st;
}

// The portable form of an upsert: `update` first, `insert` when it changed no row. Outside a
// transaction both run under one savepoint, so no other connection slips in between.
[[nodiscard]] util::Status update_then_insert(MirrorConnection& c, Statement& update, Statement& insert);

}  // namespace cases::mirror
