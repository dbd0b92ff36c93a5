/*
 * Asks the cloud for vehicles and reads its JSON replies into lists and details, and matches
 * problem edits waiting here with the problems a detail shows. The fetch functions build a request
 * and hand it to `read_reply`, which runs the matching parser and keeps the cloud failure marker
 * up to date. The searches over many vehicles go page by page on top of `fetch_vehicle_list`.
 * Parsing is all or nothing: one bad entry fails the whole reply.
 */
#include "cases/sync/vehicle_fetch.hpp"

#include <limits>

#include "cases/api/failure_marker.hpp"
#include "cases/api/request.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/plate.hpp"
#include "cases/sync/problem_ops.hpp"
#include "util/json.hpp"

namespace cases::sync {
namespace {

namespace json = util::json;

// Vehicle detail replies carry every diagnostic of a vehicle; generous, yet bounded.
constexpr size_t kVehicleReplyCap = 16u << 20;

// Absent and null both give none; a value of another type is an error that names the key, not a
// silent none.
util::Result<std::optional<std::string>> opt_text(const json::Value& obj, std::string_view key) {
    const json::Value* v = obj.find(key);
    if (v == nullptr || v->is_null()) return std::optional<std::string>();
    return std::optional<std::string>(QRV_TRY_CTX(json::as_string(*v), fmt::format("`{}`", key)));
}

// Used for the ids, without which an entry could not be addressed: here absence is an error,
// unlike in `opt_text`.
util::Result<std::string> text(const json::Value& obj, std::string_view key) {
    const json::Value* v = obj.find(key);
    if (v == nullptr) return util::fail("missing field `{}`", key);
    return QRV_TRY_CTX(json::as_string(*v), fmt::format("`{}`", key));
}

// The limits passed to `as_int` are those of int32_t, so the narrowing cast below cannot change
// the number: 2147483648 is refused, not wrapped to a negative.
util::Result<std::optional<int32_t>> opt_i32(const json::Value& obj, std::string_view key) {
    const json::Value* v = obj.find(key);
    if (v == nullptr || v->is_null()) return std::optional<int32_t>();
    const int64_t n = QRV_TRY_CTX(json::as_int(*v, std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max()),
                                  fmt::format("`{}`", key));
    return std::optional<int32_t>(static_cast<int32_t>(n));
}

// Absent gives 0; null is refused.
util::Result<uint32_t> u32_or_zero(const json::Value& obj, std::string_view key) {
    const json::Value* v = obj.find(key);
    if (v == nullptr) return 0u;
    return static_cast<uint32_t>(QRV_TRY_CTX(json::as_uint(*v, std::numeric_limits<uint32_t>::max()), fmt::format("`{}`", key)));
}

// An array member: absent gives none, null or another type is refused.
util::Result<const std::vector<json::Value>*> array_member(const json::Value& obj, std::string_view key) {
    // The pointer returned leads into `obj`, so it is good only while the parsed value lives. A
    // null pointer means the member is absent, which callers treat like an empty list.
    const json::Value* v = obj.find(key);
    if (v == nullptr) return static_cast<const std::vector<json::Value>*>(nullptr);
    if (v->kind != json::Kind::Array) return util::fail("`{}` is not an array {}", key, v->where());
    return &v->items;
}

util::Status expect_object(const json::Value& v) {
    if (v.kind != json::Kind::Object) return util::fail("expected an object {}", v.where());
    return {};
}

util::Result<VehicleSummary> read_summary(const json::Value& v) {
    QRV_TRY(expect_object(v));
    VehicleSummary s;
    s.external_id = QRV_TRY(text(v, "externalId"));
    s.plate = QRV_TRY(opt_text(v, "plate"));
    s.vehicle_make = QRV_TRY(opt_text(v, "vehicleMake"));
    s.vehicle_model = QRV_TRY(opt_text(v, "vehicleModel"));
    s.vehicle_year = QRV_TRY(opt_i32(v, "vehicleYear"));
    s.owner_name = QRV_TRY(opt_text(v, "ownerName"));
    s.problem_count = QRV_TRY(u32_or_zero(v, "problemCount"));
    s.created_at = QRV_TRY(opt_text(v, "createdAt"));
    s.updated_at = QRV_TRY(opt_text(v, "updatedAt"));
    return s;
}

util::Result<DiagnosticSummary> read_diagnostic(const json::Value& v) {
    QRV_TRY(expect_object(v));
    DiagnosticSummary d;
    d.external_id = QRV_TRY(text(v, "externalId"));
    d.client_uuid = QRV_TRY(opt_text(v, "clientUuid"));
    d.vehicle_km = QRV_TRY(opt_i32(v, "vehicleKm"));
    d.vehicle_distance_unit = QRV_TRY(opt_text(v, "vehicleDistanceUnit"));
    d.symptom = QRV_TRY(opt_text(v, "symptom"));
    d.conclusion = QRV_TRY(opt_text(v, "conclusion"));
    d.scanner_codes = QRV_TRY(opt_text(v, "scannerCodes"));
    d.saved_at = QRV_TRY(opt_text(v, "savedAt"));
    d.created_at = QRV_TRY(opt_text(v, "createdAt"));
    d.updated_at = QRV_TRY(opt_text(v, "updatedAt"));
    return d;
}

util::Result<ProblemView> read_problem(const json::Value& v) {
    QRV_TRY(expect_object(v));
    ProblemView p;
    p.external_id = QRV_TRY(text(v, "externalId"));
    p.client_uuid = QRV_TRY(opt_text(v, "clientUuid"));
    p.label = QRV_TRY(opt_text(v, "label"));
    p.status = QRV_TRY(opt_text(v, "status"));
    p.created_at = QRV_TRY(opt_text(v, "createdAt"));
    p.updated_at = QRV_TRY(opt_text(v, "updatedAt"));
    p.resolution_notes = QRV_TRY(opt_text(v, "resolutionNotes"));
    if (const auto* items = QRV_TRY(array_member(v, "diagnostics"))) {
        for (const json::Value& d : *items) p.diagnostics.push_back(QRV_TRY(read_diagnostic(d)));
    }
    return p;
}

// A success reply read by `reader`; Malformed when it does not read.
template <class T, class Reader>
api::SyncResult<T> read_reply(api::SyncResult<platform::http::Response> response, Reader reader) {
    // Only a network failure sets the marker; other errors go back to the caller without touching
    // it.
    if (!response) {
        if (response.error().kind == api::SyncError::Kind::Network) api::mark_cloud_failure();
        return std::unexpected(std::move(response).error());
    }
    auto body = api::reply_text(*response);
    if (!body) return std::unexpected(std::move(body).error());
    auto value = reader(*body);
    if (!value) return std::unexpected(api::SyncError::malformed(std::move(value).error()));
    // Cleared only once the body has been read in full, so a malformed reply leaves an earlier
    // mark standing.
    api::clear_cloud_failure();
    return std::move(*value);
}

}  // namespace

// A reply without `vehicles` gives an empty list, not an error. Members not asked for here are
// ignored.
util::Result<VehicleList> VehicleList::from_json(std::string_view body) {
    const json::Value v = QRV_TRY(json::parse_strict(body, 16));
    QRV_TRY(expect_object(v));
    VehicleList list;
    if (const auto* items = QRV_TRY(array_member(v, "vehicles"))) {
        list.vehicles.reserve(items->size());
        for (const json::Value& s : *items) list.vehicles.push_back(QRV_TRY(read_summary(s)));
    }
    list.page = QRV_TRY(u32_or_zero(v, "page"));
    if (const json::Value* n = v.find("hasNext")) list.has_next = QRV_TRY_CTX(json::as_bool(*n), "`hasNext`");
    return list;
}

util::Result<VehicleDetail> vehicle_detail_from_json(std::string_view body) {
    const json::Value v = QRV_TRY(json::parse_strict(body, 16));
    QRV_TRY(expect_object(v));
    VehicleDetail d;
    d.external_id = QRV_TRY(text(v, "externalId"));
    d.plate = QRV_TRY(opt_text(v, "plate"));
    d.vehicle_make = QRV_TRY(opt_text(v, "vehicleMake"));
    d.vehicle_model = QRV_TRY(opt_text(v, "vehicleModel"));
    d.vehicle_year = QRV_TRY(opt_i32(v, "vehicleYear"));
    d.owner_name = QRV_TRY(opt_text(v, "ownerName"));
    if (const auto* items = QRV_TRY(array_member(v, "problems"))) {
        for (const json::Value& p : *items) d.problems.push_back(QRV_TRY(read_problem(p)));
    }
    return d;
}

// Encodes byte by byte for a form-style query: letters, digits and `*-._` stay, a space becomes
// `+`, the rest `%` and two hex digits. "AB 1/2" gives "AB+1%2F2", as `/` is 0x2F: high half 2,
// low half 15, which is `F`. A UTF-8 character of two bytes becomes two such groups.
std::string form_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that a byte from 0x80 up gives an index of 8 to 15 in the shift below and not a
    // negative one.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

api::SyncResult<VehicleList> fetch_vehicle_list(const std::optional<std::string>& plate, uint32_t page) {
    api::ApiRequest req;
    req.path = "/cases/vehicles?page=" + std::to_string(page);
    // Encoded because a plate holding `&` or `=` would otherwise change the query. An absent or
    // empty plate leaves the filter out.
    if (plate && !plate->empty()) req.path += "&placa=" + form_encode(*plate);
    req.max_reply_bytes = kVehicleReplyCap;
    return read_reply<VehicleList>(api::sync_call(std::move(req)), VehicleList::from_json);
}

// Pages count from 0. A failure on a later page drops the pages already read, so the caller gets
// an error and not a part taken for the whole.
api::SyncResult<VehicleList> fetch_all_vehicles() {
    VehicleList all;
    for (uint32_t page = 0; page < kMaxVehiclePages; ++page) {
        auto list = fetch_vehicle_list(std::nullopt, page);
        if (!list) return std::unexpected(std::move(list).error());
        for (VehicleSummary& v : list->vehicles) all.vehicles.push_back(std::move(v));
        // Carries the last page's answer: still true after the loop when the page limit ended it,
        // which tells the caller that the list is incomplete.
        all.has_next = list->has_next;
        if (!list->has_next) break;
    }
    return all;
}

// Compares normalised plates here as well, so the result does not depend on how loosely the
// cloud's search matches. With no plate given it pages through the whole list and keeps the
// vehicles whose own plate normalises to nothing.
api::SyncResult<VehicleList> fetch_vehicles_with_plate(const std::optional<std::string>& plate) {
    const std::string wanted = normalize_plate(plate.value_or(""));
    // A search for nothing would list every vehicle anyway; the plate as given otherwise.
    const std::optional<std::string> asked = wanted.empty() ? std::nullopt : plate;
    VehicleList found;
    for (uint32_t page = 0; page < kMaxVehiclePages; ++page) {
        auto list = fetch_vehicle_list(asked, page);
        if (!list) return std::unexpected(std::move(list).error());
        for (VehicleSummary& v : list->vehicles) {
            if (normalize_plate(v.plate.value_or("")) == wanted) found.vehicles.push_back(std::move(v));
        }
        // True at the end means that pages were left unread, so an empty result is then no proof
        // that no vehicle has the plate.
        found.has_next = list->has_next;
        if (!list->has_next) break;
    }
    return found;
}

api::SyncResult<VehicleDetail> fetch_vehicle_detail(std::string_view external_id) {
    // An empty id would name the vehicle list ("/cases/vehicles/"), never one vehicle.
    if (external_id.empty()) return std::unexpected(api::SyncError::rejected("empty vehicle id"));
    api::ApiRequest req;
    req.path = "/cases/vehicles/" + api::seg(external_id);
    req.max_reply_bytes = kVehicleReplyCap;
    return read_reply<VehicleDetail>(api::sync_call(std::move(req)), vehicle_detail_from_json);
}

// Status and label are kept apart, so one problem may have both. When several waiting operations
// set the same one, the last in the order of `pending_problem_ops` wins; other kinds of operation
// are passed over.
ProblemOverrides pending_problem_overrides() {
    ProblemOverrides o;
    for (const ProblemOp& op : pending_problem_ops()) {
        if (const auto* s = std::get_if<ProblemStatusOp>(&op.op)) o.statuses[s->problem_external_id] = s->status;
        else if (const auto* l = std::get_if<ProblemLabelOp>(&op.op)) o.labels[l->problem_external_id] = l->label;
    }
    return o;
}

// Builds the map from the id a problem has here, derived from its client uuid, to the id the cloud
// gave it, then lets `requeue_under_server_ids` apply it to the waiting edits.
bool requeue_local_problem_edits(const VehicleDetail& detail) {
    std::map<std::string, std::string> server_ids;
    std::map<std::string, const ProblemView*> by_server_id;
    for (const ProblemView& p : detail.problems) {
        // Without a client uuid no local id can be derived, and an id starting with `local-` is
        // not one to send an edit under.
        if (!p.client_uuid || p.client_uuid->empty() || p.external_id.starts_with("local-")) continue;
        server_ids[mirror::local_problem_id(*p.client_uuid)] = p.external_id;
        // Points into `detail.problems`, which must stay unchanged until the call at the end
        // returns.
        by_server_id[p.external_id] = &p;
    }
    // A status change without notes to the status the cloud's problem has already: a problem
    // resolved here whose notes this computer does not hold (a backup has no place for them), of
    // a case sent again after a restore. Sent, it would wipe the notes the cloud holds. A status
    // a backup brought goes only to the problem as its restored case filed it, which carries no
    // notes: notes there were given since, by someone whose status stands over the backup's.
    const auto in_effect = [&](const ProblemOp& op) {
        const auto* s = std::get_if<ProblemStatusOp>(&op.op);
        if (s == nullptr) return false;
        const auto p = by_server_id.find(s->problem_external_id);
        if (p == by_server_id.end()) return false;
        const ProblemView& cloud = *p->second;
        // For a restored status, notes in the cloud are enough, even when the two statuses differ.
        if (s->restored && !cloud.resolution_notes.value_or("").empty()) return true;
        // A change that carries notes is not in effect even if the status is equal, as the notes
        // would otherwise be lost.
        return s->notes.empty() && cloud.status == s->status;
    };
    return requeue_under_server_ids(server_ids, in_effect);
}

}  // namespace cases::sync
