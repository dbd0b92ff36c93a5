#pragma once
// A stored case as the user last left it. The record in `case_details` is written when the case
// is saved or fetched; what the user changes afterwards in the case browser (a vehicle's plate,
// make, model and owner, a problem's label and status) changes only the vehicle's and the
// problem's rows, and a copy of a vehicle's detail fetched from the cloud changes only the rows
// (the diagnostic's odometer, unit and texts among them). Everything that sends a case, writes
// it out of the mirror or opens it to be saved again reads it here, so that it carries those
// fields as the rows hold them.
//
// The rows are the ones the case is filed under: its diagnostic row (by the case's server id, or
// by its client uuid), that diagnostic's problem, and the problem's vehicle, all read by the one
// statement that reads the record. A field the rows cannot tell keeps what the record says: a
// case with no diagnostic or problem row, a problem row of another client uuid than the record
// names, a label or status the row holds as NULL, a column that does not read as its type.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cases/mirror/case_details.hpp"
#include "cases/mirror/connection.hpp"
#include "cases/model/case_detail.hpp"

namespace cases::mirror {

// The problem row a case is filed under, when its fields went into the case.
struct FiledProblem {
    std::string external_id;
    std::optional<std::string> client_uuid;
    std::optional<std::string> status;
    std::optional<std::string> resolution_notes;
};

struct EditedCase {
    int64_t row = 0;  // the rowid of its case_details row
    // The record with its server id (the row's column) and the fields of its rows.
    CaseDetail detail;
    std::optional<FiledProblem> problem;
};

// Every case matching `filter`, handed to `visit` as it is read, none kept. How many rows were
// left out because their record does not read; a failing step ends the walk with what was read.
uint32_t visit_edited_cases_on(MirrorConnection& c, CaseDetailFilter filter,
                               const std::function<void(EditedCase&&)>& visit);

// The rows (case_details rowids) of the cases with a diagnostic under one of the vehicle's problems,
// the diagnostic found for a case as above (by the case's server id, or by its client uuid): the
// cases whose rows go with the vehicle's. Each once.
[[nodiscard]] util::Result<std::vector<int64_t>> cases_filed_under_vehicle(MirrorConnection& c,
                                                                          std::string_view vehicle_external_id);

// One case at a time, by the key it was made for, with one statement prepared on first use and
// kept: for a reader that looks many cases up. Nothing when no row has the key, the row does
// not read or the mirror cannot be read.
class EditedCaseLookup {
public:
    enum class Key : uint8_t { Row, ClientUuid, ServerId };

    EditedCaseLookup(MirrorConnection& c, Key key) : c_(c), key_(key) {}

    [[nodiscard]] std::optional<EditedCase> by_row(int64_t row);         // Key::Row
    [[nodiscard]] std::optional<EditedCase> by_id(std::string_view id);  // Key::ClientUuid, Key::ServerId

private:
    [[nodiscard]] Statement* statement();
    [[nodiscard]] std::optional<EditedCase> first_row();

    MirrorConnection& c_;
    Key key_;
    std::optional<Statement> st_;
};

}  // namespace cases::mirror
