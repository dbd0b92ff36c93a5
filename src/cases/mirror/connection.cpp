/*
 * Wraps SQLite's connection and statement handles and turns its result codes into util results. A
 * statement is prepared, bound, then stepped row by row or run to its end, and must be reset
 * before it is bound again. Column reads refer to the current row, so they belong after a step
 * that returned true.
 */
#include "cases/mirror/connection.hpp"

#include <fmt/format.h>

namespace cases::mirror {

MirrorConnection& MirrorConnection::operator=(MirrorConnection&& o) noexcept {
    if (this != &o) {
        // sqlite3_close_v2 puts off the real close while statements are unfinalized, so a
        // Statement that outlives this object can still be finalized.
        if (db_ != nullptr) sqlite3_close_v2(db_);
        db_ = std::exchange(o.db_, nullptr);
    }
    return *this;
}

MirrorConnection::~MirrorConnection() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

std::string MirrorConnection::last_error() const {
    if (db_ == nullptr) return "no database";
    return fmt::format("{} (code {})", sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
}

// The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 517 & 0xff = 5, SQLITE_BUSY.
int MirrorConnection::last_error_code() const { return db_ == nullptr ? SQLITE_MISUSE : (sqlite3_errcode(db_) & 0xff); }

util::Status MirrorConnection::exec(const char* sql) {
    if (db_ == nullptr) return util::fail("no database");
    char* msg = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        // The message is copied before sqlite3_free releases it; when SQLite allocated none, the
        // text for the code stands in.
        std::string text = msg != nullptr ? msg : sqlite3_errstr(rc);
        sqlite3_free(msg);
        return util::fail("{} (code {})", text, rc);
    }
    return {};
}

util::Result<Statement> Statement::prepare(MirrorConnection& c, std::string_view sql) {
    if (!c.is_open()) return util::fail("prepare: no database");
    sqlite3_stmt* st = nullptr;
    // The length is passed because a string_view need not end in a NUL. With no tail pointer asked
    // for, only the first statement in `sql` is compiled.
    int rc = sqlite3_prepare_v2(c.handle(), sql.data(), static_cast<int>(sql.size()), &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        return util::fail("prepare: {}", c.last_error());
    }
    return Statement(st, c.handle());
}

Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        sqlite3_finalize(st_);
        st_ = std::exchange(o.st_, nullptr);
        db_ = o.db_;
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(st_); }

std::string Statement::error() const { return fmt::format("{} (code {})", sqlite3_errmsg(db_), sqlite3_extended_errcode(db_)); }

Statement& Statement::bind(int pos, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's buffer may go away
    // before the step.
    sqlite3_bind_text(st_, pos, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(int pos, const std::optional<std::string>& text) {
    if (text) return bind(pos, std::string_view(*text));
    return bind_null(pos);
}

Statement& Statement::bind(int pos, int64_t value) {
    sqlite3_bind_int64(st_, pos, value);
    return *this;
}

Statement& Statement::bind(int pos, std::optional<int32_t> value) {
    if (value) return bind(pos, static_cast<int64_t>(*value));
    return bind_null(pos);
}

Statement& Statement::bind_null(int pos) {
    sqlite3_bind_null(st_, pos);
    return *this;
}

util::Result<bool> Statement::step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return util::fail("step: {}", error());
}

util::Status Statement::run() {
    for (;;) {
        auto row = step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return {};
    }
}

void Statement::reset() {
    sqlite3_reset(st_);
    // sqlite3_reset keeps the bound values; without this, a parameter left unbound next time would
    // silently reuse the previous one.
    sqlite3_clear_bindings(st_);
}

util::Result<std::string> Statement::text(int col) const {
    // The type is checked before sqlite3_column_text, which would convert an integer 42 to "42"
    // and hide the mismatch.
    if (sqlite3_column_type(st_, col) != SQLITE_TEXT)
        return util::fail("column {} ({}): expected text", col, sqlite3_column_name(st_, col));
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    return std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, col)));
}

util::Result<std::optional<std::string>> Statement::opt_text(int col) const {
    if (sqlite3_column_type(st_, col) == SQLITE_NULL) return std::nullopt;
    auto t = text(col);
    if (!t) return std::unexpected(t.error());
    return std::optional<std::string>(std::move(*t));
}

util::Result<int64_t> Statement::int64(int col) const {
    if (sqlite3_column_type(st_, col) != SQLITE_INTEGER)
        return util::fail("column {} ({}): expected an integer", col, sqlite3_column_name(st_, col));
    return static_cast<int64_t>(sqlite3_column_int64(st_, col));
}

util::Result<std::optional<int32_t>> Statement::opt_int32(int col) const {
    if (sqlite3_column_type(st_, col) == SQLITE_NULL) return std::nullopt;
    auto v = int64(col);
    if (!v) return std::unexpected(v.error());
    // Without this check the cast would wrap 2147483648 to -2147483648.
    if (*v < INT32_MIN || *v > INT32_MAX)
        return util::fail("column {} ({}): {} is outside the 32-bit range", col, sqlite3_column_name(st_, col), *v);
    return std::optional<int32_t>(static_cast<int32_t>(*v));
}

util::Status update_then_insert(MirrorConnection& c, Statement& update, Statement& insert) {
    // Autocommit is on only when no transaction is open. Then the savepoint starts one and its
    // release commits it; inside the caller's transaction, undoing a failed write is left to the
    // caller.
    const bool own = sqlite3_get_autocommit(c.handle()) != 0;
    if (own) {
        if (auto st = c.exec("SAVEPOINT qrv_upsert"); !st) return st;
    }
    util::Status st = update.run();
    // SQLite counts the rows the UPDATE matched, even if their values stay the same, so rewriting
    // an equal value gives 1 and does not lead to an insert.
    if (st && c.changes() == 0) st = insert.run();
    if (own) {
        // ROLLBACK TO undoes the writes but leaves the savepoint open, so the release has to
        // follow on failure too. The first error is the one returned.
        if (!st) (void)c.exec("ROLLBACK TO qrv_upsert");
        if (auto rel = c.exec("RELEASE qrv_upsert"); !rel && st) st = rel;
    }
    return st;
}

}  // namespace cases::mirror
