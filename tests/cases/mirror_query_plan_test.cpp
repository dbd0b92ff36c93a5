// Every statement the mirror's writers and readers run, caught by tracing the connection while
// each of them works on a filled mirror, and checked with EXPLAIN QUERY PLAN: a lookup by id or
// uuid must search a primary key or an index, never walk a whole table, or a save would cost more
// with every case filed.

#include <set>
#include <string>
#include <vector>

#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/edited_case.hpp"
#include "cases/mirror/schema.hpp"
#include "cases/mirror/vehicle_delete.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "mirror_fixture.hpp"

namespace {

// Statements that read every row on purpose, and why a walk is their nature.
const std::vector<std::pair<std::string, const char*>> kWholeTableReads = {
    {"FROM vehicles ORDER BY plate", "the list of every vehicle"},
    {"SELECT detail_json, external_id FROM case_details", "the cached case details, all or by server id presence"},
    {"FROM vehicles l JOIN vehicles r ON l.plate_norm = r.plate_norm", "folding every local vehicle after a listing"},
    {"FROM case_details c LEFT JOIN", "every cached case as the user last left it, all or by server id presence"},
    {"FROM sqlite_master WHERE type = 'table'", "whether a table made when first needed is there: the schema's few rows"},
};

// A step's own notes of the diagnostics it deleted hold only those: walking them is the point.
bool walks_step_notes(const std::string& plan_line) {
    return plan_line.rfind("SCAN TABLE _diagnostics_gone", 0) == 0;
}

bool is_whole_table_read(const std::string& sql) {
    // A statement that looks a row up by a parameter is a lookup, whatever else it shares.
    if (sql.ends_with("= ?1")) return false;
    for (const auto& [part, why] : kWholeTableReads) {
        (void)why;
        if (sql.find(part) != std::string::npos) return true;
    }
    return false;
}

int collect(unsigned type, void* ctx, void* p, void*) {
    if (type != SQLITE_TRACE_STMT) return 0;
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(p));
    if (sql == nullptr) return 0;
    const std::string text(sql);
    for (const char* verb : {"SELECT", "INSERT", "UPDATE", "DELETE"}) {
        if (text.rfind(verb, 0) == 0) static_cast<std::set<std::string>*>(ctx)->insert(text);
    }
    return 0;
}

cases::CaseDetail a_case(int i) {
    cases::CaseDetail d;
    d.client_uuid = "case-" + std::to_string(i);
    d.status = "saved";
    d.plate = "QRV-" + std::to_string(i % 7);
    d.problem_client_uuid = "problem-" + std::to_string(i % 11);
    d.problem_label = "Misfire";
    d.symptom = "rough idle";
    if (i % 2) d.external_id = "server-d-" + std::to_string(i);
    return d;
}

class MirrorQueryPlan : public cases_test::MirrorTest {
protected:
    // Runs every writer and reader of the mirror, each more than once so that both the insert
    // and the update paths are taken, and returns the statements they ran.
    std::set<std::string> run_everything() {
        std::set<std::string> seen;
        sqlite3_trace_v2(db().handle(), SQLITE_TRACE_STMT, collect, &seen);
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 30; ++i) {
                EXPECT_TRUE(cases::mirror::upsert_case_rows_at(db(), a_case(i), "2024-05-06T07:08:09Z"));
                EXPECT_TRUE(cases::mirror::upsert_case_detail(db(), a_case(i)));
            }
        }
        (void)cases::mirror::case_external_id_on(db(), "case-3");
        using F = cases::mirror::CaseDetailFilter;
        for (F f : {F::All, F::WithoutServer, F::WithServer}) {
            (void)cases::mirror::load_case_details_on(db(), f);
            (void)cases::mirror::visit_edited_cases_on(db(), f, [](cases::mirror::EditedCase&&) {});
        }
        using Key = cases::mirror::EditedCaseLookup::Key;
        (void)cases::mirror::EditedCaseLookup(db(), Key::Row).by_row(3);
        (void)cases::mirror::EditedCaseLookup(db(), Key::ClientUuid).by_id("case-3");
        (void)cases::mirror::EditedCaseLookup(db(), Key::ServerId).by_id("server-d-3");

        cases::VehicleSummary server;
        server.external_id = "server-v-1";
        server.plate = "qrv 1";
        EXPECT_TRUE(cases::mirror::upsert_vehicle(db(), {server}));
        EXPECT_TRUE(cases::mirror::upsert_vehicle(db(), {server}));
        EXPECT_TRUE(cases::mirror::merge_local_vehicles(db()));
        (void)cases::mirror::query_vehicles(db(), std::string_view("QRV-2"));
        (void)cases::mirror::query_vehicles(db(), std::nullopt);

        cases::VehicleDetail detail;
        detail.external_id = "server-v-1";
        detail.plate = "QRV-1";
        cases::ProblemView p;
        p.external_id = "server-p-1";
        p.client_uuid = "problem-1";
        cases::DiagnosticSummary g;
        g.external_id = "server-d-1";
        g.client_uuid = "case-1";
        p.diagnostics.push_back(g);
        detail.problems.push_back(p);
        EXPECT_TRUE(cases::mirror::store_vehicle_detail_on(db(), detail));
        EXPECT_TRUE(cases::mirror::store_vehicle_detail_on(db(), detail));
        (void)cases::mirror::load_vehicle_detail_on(db(), "server-v-1");
        (void)cases::mirror::cases_filed_under_vehicle(db(), "server-v-1");
        EXPECT_TRUE(cases::mirror::delete_vehicle_cascade(db(), "server-v-1"));
        sqlite3_trace_v2(db().handle(), 0, nullptr, nullptr);
        return seen;
    }

    // The plan's lines ("SCAN TABLE x", "SEARCH TABLE x USING INDEX ...").
    std::vector<std::string> plan(const std::string& sql) {
        std::vector<std::string> lines;
        auto st = cases::mirror::Statement::prepare(db(), "EXPLAIN QUERY PLAN " + sql);
        EXPECT_TRUE(st.has_value()) << sql;
        if (!st) return lines;
        while (true) {
            auto row = st->step();
            if (!row || !*row) break;
            auto detail = st->text(st->column_count() - 1);  // the last column describes the step
            EXPECT_TRUE(detail.has_value()) << sql;
            if (detail) lines.push_back(*detail);
        }
        return lines;
    }
};

TEST_F(MirrorQueryPlan, NoLookupWalksAWholeTable) {
    const std::set<std::string> statements = run_everything();
    ASSERT_FALSE(statements.empty());
    bool listing_scans = false;  // the plans are read at all: the list of every vehicle walks its table
    for (const std::string& sql : statements) {
        for (const std::string& line : plan(sql)) {
            const bool scan = line.rfind("SCAN", 0) == 0;
            if (is_whole_table_read(sql)) {
                listing_scans = listing_scans || scan;
                continue;
            }
            // A covering-index scan walks the whole index: as costly as the table for a lookup.
            EXPECT_FALSE(scan && !walks_step_notes(line)) << line << "\n  in: " << sql;
        }
    }
    EXPECT_TRUE(listing_scans);
}

// The statements the tracing must have caught, so that the check above covers them.
TEST_F(MirrorQueryPlan, TraceSeesTheSaveLookups) {
    const std::set<std::string> statements = run_everything();
    for (const char* lookup : {"FROM problems WHERE client_uuid = ?1", "FROM diagnostics WHERE client_uuid = ?1",
                               "FROM vehicles WHERE plate_norm = ?1", "FROM case_details WHERE case_client_uuid = ?1",
                               "WHERE c.rowid = ?1", "WHERE c.case_client_uuid = ?1", "WHERE c.external_id = ?1"}) {
        bool found = false;
        for (const auto& sql : statements) found = found || sql.find(lookup) != std::string::npos;
        EXPECT_TRUE(found) << lookup;
    }
}

// An older mirror of the same file name lacks indexes added since: the schema batch, run on
// every open, builds them and keeps the rows.
TEST_F(MirrorQueryPlan, SchemaAddsMissingIndexesToAnExistingMirror) {
    ASSERT_TRUE(cases::mirror::upsert_case_rows_at(db(), a_case(1), "2024-05-06T07:08:09Z"));
    exec("DROP INDEX idx_problems_client");
    exec("DROP INDEX idx_diags_client");
    ASSERT_TRUE(cases::mirror::apply_schema(db()));
    EXPECT_EQ(count("sqlite_master", "type = 'index' AND name IN ('idx_problems_client', 'idx_diags_client')"), 2);
    EXPECT_EQ(count("problems"), 1);
    EXPECT_EQ(count("diagnostics"), 1);
}

}  // namespace
