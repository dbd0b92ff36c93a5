/*
 * Gives each test its own mirror without touching the disk: SetUp opens a new in-memory connection
 * and places it behind a shared handle. Tests hand that handle to the code they exercise through
 * shared(), while db() and the SQL helpers work on the same connection, so both sides see the same
 * rows. Reads are layered, with count calling one and one calling rows. SQL failures are recorded
 * as test failures inside the helpers.
 */
#pragma once
// An in-memory mirror with the real schema, plus direct SQL for arranging rows and reading
// them back in tests.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cases/mirror/connection.hpp"
#include "cases/mirror/open.hpp"

namespace cases_test {

class MirrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto c = cases::mirror::open_in_memory_mirror();
        ASSERT_TRUE(c.has_value()) << c.error();
        shared_ = std::make_shared<cases::mirror::SharedMirror>();
        shared_->connection = std::move(*c);
    }

    cases::mirror::MirrorConnection& db() { return shared_->connection; }
    const cases::mirror::SharedConnection& shared() { return shared_; }

    void exec(const std::string& sql) {
        auto st = db().exec(sql.c_str());
        ASSERT_TRUE(st.has_value()) << st.error() << " in " << sql;
    }

    // Every row of a query, each column as text ("NULL" for NULL).
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        auto st = cases::mirror::Statement::prepare(db(), sql);
        EXPECT_TRUE(st.has_value()) << sql;
        if (!st) return out;
        while (true) {
            auto r = st->step();
            EXPECT_TRUE(r.has_value());
            // EXPECT only records a failure, so the loop must leave on an error as well as at the
            // end of the rows.
            if (!r || !*r) break;
            std::vector<std::string> row;
            for (int i = 0; i < st->column_count(); ++i) {
                // Text is tried first, with an empty inner optional meaning SQL NULL. The integer
                // read is the fallback, and "?" marks a column that neither can read.
                if (auto t = st->opt_text(i)) row.push_back(t->value_or("NULL"));
                else if (auto n = st->int64(i)) row.push_back(std::to_string(*n));
                else row.push_back("?");
            }
            out.push_back(std::move(row));
        }
        return out;
    }

    std::string one(const std::string& sql) {
        auto r = rows(sql);
        if (r.empty() || r[0].empty()) return "<none>";
        return r[0][0];
    }

    int count(const std::string& table, const std::string& where = "1") {
        return std::stoi(one("SELECT COUNT(*) FROM " + table + " WHERE " + where));
    }

private:
    cases::mirror::SharedConnection shared_;
};

}  // namespace cases_test
