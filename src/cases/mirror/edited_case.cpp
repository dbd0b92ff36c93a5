#include "cases/mirror/edited_case.hpp"

#include <string>

namespace cases::mirror {
namespace {

// Each case with its diagnostic row and the problem and the vehicle that diagnostic is filed
// under: the first diagnostic of the case (by server id or client uuid) whose problem has a row,
// then that problem's row and its vehicle's by id. Callers add the WHERE clause.
constexpr std::string_view kSelect =
    "SELECT c.rowid, c.detail_json, c.external_id, v.external_id, v.plate, v.vehicle_make, v.vehicle_model,"
    " v.owner_name, p.external_id, p.client_uuid, p.label, p.status, p.resolution_notes, g.external_id,"
    " g.vehicle_km, g.vehicle_distance_unit, g.symptom, g.conclusion, g.scanner_codes FROM case_details c"
    " LEFT JOIN diagnostics g ON g.rowid = (SELECT d.rowid FROM diagnostics d JOIN problems q ON q.external_id ="
    " d.problem_external_id WHERE d.external_id = c.external_id OR (d.client_uuid = c.case_client_uuid AND"
    " d.client_uuid <> '') LIMIT 1) LEFT JOIN problems p ON p.external_id = g.problem_external_id"
    " LEFT JOIN vehicles v ON v.external_id = p.vehicle_external_id";

std::string_view filter_clause(CaseDetailFilter f) {
    switch (f) {
        case CaseDetailFilter::All: return "";
        case CaseDetailFilter::WithoutServer: return " WHERE c.external_id IS NULL";
        case CaseDetailFilter::WithServer: return " WHERE c.external_id IS NOT NULL";
    }
    return " WHERE 0";
}

std::string_view key_clause(EditedCaseLookup::Key k) {
    switch (k) {
        case EditedCaseLookup::Key::Row: return " WHERE c.rowid = ?1";
        case EditedCaseLookup::Key::ClientUuid: return " WHERE c.case_client_uuid = ?1";
        case EditedCaseLookup::Key::ServerId: return " WHERE c.external_id = ?1";
    }
    return " WHERE 0";
}

// The vehicle's fields go into the case as its row holds them, absent ones included (an owner
// the user cleared is cleared). Columns that do not read as text tell nothing.
void take_vehicle(const Statement& st, CaseDetail& d) {
    auto plate = st.opt_text(4);
    auto make = st.opt_text(5);
    auto model = st.opt_text(6);
    auto owner = st.opt_text(7);
    if (!plate || !make || !model || !owner) return;
    d.plate = std::move(*plate);
    d.vehicle_make = std::move(*make);
    d.vehicle_model = std::move(*model);
    d.owner_name = std::move(*owner);
}

// The diagnostic's own fields go into the case as its row holds them, absent ones included: the
// row is what the case browser shows, and a copy of the case the cloud listed for its vehicle
// changes the row alone. Columns that do not read tell nothing.
void take_diagnostic(const Statement& st, CaseDetail& d) {
    auto km = st.opt_int32(14);
    auto unit = st.opt_text(15);
    auto symptom = st.opt_text(16);
    auto conclusion = st.opt_text(17);
    auto codes = st.opt_text(18);
    if (!km || !unit || !symptom || !conclusion || !codes) return;
    d.vehicle_km = *km;
    d.vehicle_distance_unit = std::move(*unit);
    d.symptom = std::move(*symptom);
    d.conclusion = std::move(*conclusion);
    d.scanner_codes = std::move(*codes);
}

// The problem's label and status go into the case where its row holds them; a row of another
// problem than the one the record names is not the case's.
std::optional<FiledProblem> take_problem(const Statement& st, std::string id, CaseDetail& d) {
    auto uuid = st.opt_text(9);
    auto label = st.opt_text(10);
    auto status = st.opt_text(11);
    auto notes = st.opt_text(12);
    if (!uuid || !label || !status || !notes) return std::nullopt;
    if (*uuid && d.problem_client_uuid && **uuid != *d.problem_client_uuid) return std::nullopt;
    if (*label) d.problem_label = **label;
    if (*status) d.problem_status = **status;
    return FiledProblem{std::move(id), std::move(*uuid), std::move(*status), std::move(*notes)};
}

// The case of the current row of a statement made from kSelect; nothing when its record does not
// read.
std::optional<EditedCase> read_row(const Statement& st) {
    auto row = st.int64(0);
    auto json = st.text(1);
    auto external = st.opt_text(2);
    if (!row || !json || !external) return std::nullopt;
    auto detail = CaseDetail::from_json(*json);
    if (!detail) return std::nullopt;
    EditedCase out{*row, std::move(*detail), std::nullopt};
    out.detail.external_id = external->value_or("");
    if (auto diagnostic = st.opt_text(13); diagnostic && *diagnostic) take_diagnostic(st, out.detail);
    if (auto vehicle = st.opt_text(3); vehicle && *vehicle) take_vehicle(st, out.detail);
    if (auto problem = st.opt_text(8); problem && *problem) {
        out.problem = take_problem(st, std::move(**problem), out.detail);
    }
    return out;
}

}  // namespace

uint32_t visit_edited_cases_on(MirrorConnection& c, CaseDetailFilter filter,
                               const std::function<void(EditedCase&&)>& visit) {
    uint32_t unreadable = 0;
    auto st = Statement::prepare(c, std::string(kSelect) + std::string(filter_clause(filter)));
    if (!st) return unreadable;
    for (;;) {
        auto row = st->step();
        if (!row || !*row) break;  // a failing step ends the walk with what was read
        if (auto found = read_row(*st)) visit(std::move(*found));
        else if (unreadable < UINT32_MAX) ++unreadable;
    }
    return unreadable;
}

util::Result<std::vector<int64_t>> cases_filed_under_vehicle(MirrorConnection& c,
                                                          std::string_view vehicle_external_id) {
    auto st = QRV_TRY(Statement::prepare(
        c, "SELECT DISTINCT c.rowid FROM problems p JOIN diagnostics d ON d.problem_external_id = p.external_id"
           " JOIN case_details c ON c.external_id = d.external_id OR (c.case_client_uuid = d.client_uuid AND"
           " d.client_uuid <> '') WHERE p.vehicle_external_id = ?1"));
    st.bind(1, vehicle_external_id);
    std::vector<int64_t> rows;
    while (QRV_TRY(st.step())) rows.push_back(QRV_TRY(st.int64(0)));
    return rows;
}

Statement* EditedCaseLookup::statement() {
    if (!st_) {
        auto st = Statement::prepare(c_, std::string(kSelect) + std::string(key_clause(key_)));
        if (!st) return nullptr;
        st_.emplace(std::move(*st));
    }
    st_->reset();
    return &*st_;
}

std::optional<EditedCase> EditedCaseLookup::first_row() {
    auto found = st_->step();
    if (!found || !*found) return std::nullopt;
    return read_row(*st_);
}

std::optional<EditedCase> EditedCaseLookup::by_row(int64_t row) {
    Statement* st = key_ == Key::Row ? statement() : nullptr;
    if (st == nullptr) return std::nullopt;
    st->bind(1, row);
    return first_row();
}

std::optional<EditedCase> EditedCaseLookup::by_id(std::string_view id) {
    Statement* st = key_ != Key::Row ? statement() : nullptr;
    if (st == nullptr) return std::nullopt;
    st->bind(1, id);
    return first_row();
}

}  // namespace cases::mirror
