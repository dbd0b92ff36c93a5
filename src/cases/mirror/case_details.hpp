#pragma once
// The case detail cache: the last known complete CaseDetail of every case, as JSON in
// `case_details`, keyed by the case's client uuid. The column `external_id` is the case's
// server id and wins over the `externalId` inside the JSON.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cases/mirror/connection.hpp"
#include "cases/model/case_detail.hpp"

namespace cases::mirror {

// Writes one detail. An empty externalId keeps the server id already stored.
[[nodiscard]] util::Status upsert_case_detail(MirrorConnection& c, const CaseDetail& detail);

// The same on the shared connection, under its mutex; failures are dropped.
void upsert_case_detail_locked(const SharedConnection& shared, const CaseDetail& detail);

// One writer's change of a stored case (case_details_merge.hpp): gets the stored record, with
// the vehicle and problem fields as their rows hold them now (edited_case.hpp), or nothing when
// none is stored or it does not read, and returns the record to store.
using CaseDetailChange = std::function<CaseDetail(std::optional<CaseDetail> stored)>;

// Whether a change also files the case's vehicle, problem and diagnostic rows
// (upsert_case_rows) from the record it stored.
enum class CaseRows : uint8_t { Keep, Refile };

// Reads the stored record of the case, applies `change` and writes the result, in one write
// transaction, so that no other writer's change lands in between and is lost. With
// CaseRows::Refile the rows follow in the same transaction; their failure is dropped and keeps
// the record. Either way the diagnostic row the record is read with (edited_case.hpp) takes the
// odometer, unit and texts written. Inside a transaction of the caller it runs under a savepoint
// of that transaction. The stored record, or the first failure.
[[nodiscard]] util::Result<CaseDetail> change_case_detail(MirrorConnection& c, std::string_view case_client_uuid,
                                                          const CaseDetailChange& change, CaseRows rows);

// The same on the shared connection, under its mutex; failures are dropped.
void change_case_detail_locked(const SharedConnection& shared, std::string_view case_client_uuid,
                               const CaseDetailChange& change, CaseRows rows);

// The server id of a case, from a private connection; nothing when unknown or unreadable.
[[nodiscard]] std::optional<std::string> case_external_id(std::string_view case_client_uuid);
[[nodiscard]] std::optional<std::string> case_external_id_on(MirrorConnection& c, std::string_view case_client_uuid);

// Makes a case local-only again: its server id becomes NULL. True when a row changed.
[[nodiscard]] bool clear_case_external_id_on(MirrorConnection& c, std::string_view case_client_uuid);
// The same only while the case's server id is `external_id`.
[[nodiscard]] bool clear_case_external_id_on(MirrorConnection& c, std::string_view case_client_uuid,
                                             std::string_view external_id);
// Gives a case that has no server id the server id `external_id` (back). True when a row changed.
[[nodiscard]] bool restore_case_external_id_on(MirrorConnection& c, std::string_view case_client_uuid,
                                               std::string_view external_id);

// Which cached details a load returns. A closed set mapped to fixed statements: no caller
// text ever becomes part of the SQL.
enum class CaseDetailFilter : uint8_t {
    All,            // every row
    WithoutServer,  // external_id IS NULL: cases the server does not know yet
    WithServer,     // external_id IS NOT NULL
};

// The cached details matching `filter`, from a private connection; rows whose JSON does not
// read are skipped; every failure gives what was read so far (possibly nothing).
[[nodiscard]] std::vector<CaseDetail> load_case_details(CaseDetailFilter filter);
[[nodiscard]] std::vector<CaseDetail> load_case_details_on(MirrorConnection& c, CaseDetailFilter filter);
// The same rows handed to `visit` one at a time as they are read, none kept.
void visit_case_details_on(MirrorConnection& c, CaseDetailFilter filter, const std::function<void(CaseDetail&&)>& visit);

}  // namespace cases::mirror
