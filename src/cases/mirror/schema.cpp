/*
 * Holds the mirror's tables and indexes as one SQL batch and applies it, along with the journal
 * and lock settings, to a connection. A mirror file gets its key first, then the settings, then
 * the schema; the in-memory mirror gets the schema alone.
 */
#include "cases/mirror/schema.hpp"

namespace cases::mirror {

// Tables refer to each other by id text without foreign keys, so SQLite accepts a diagnostic whose
// problem has no row. The client_uuid indexes are not unique: several rows may share a uuid, and
// readers have to choose among them.
const char* const kSchemaBatch = R"sql(
CREATE TABLE IF NOT EXISTS vehicles (
    external_id TEXT PRIMARY KEY,
    plate TEXT,
    plate_norm TEXT,
    vehicle_make TEXT,
    vehicle_model TEXT,
    vehicle_year INTEGER,
    owner_name TEXT,
    problem_count INTEGER NOT NULL DEFAULT 0,
    created_at TEXT,
    updated_at TEXT,
    detail_synced INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS problems (
    external_id TEXT PRIMARY KEY,
    vehicle_external_id TEXT NOT NULL,
    client_uuid TEXT,
    label TEXT,
    status TEXT,
    created_at TEXT,
    updated_at TEXT,
    resolution_notes TEXT,
    position INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS diagnostics (
    external_id TEXT PRIMARY KEY,
    problem_external_id TEXT NOT NULL,
    client_uuid TEXT,
    vehicle_km INTEGER,
    vehicle_distance_unit TEXT,
    symptom TEXT,
    conclusion TEXT,
    scanner_codes TEXT,
    saved_at TEXT,
    created_at TEXT,
    updated_at TEXT,
    position INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS case_details (
    case_client_uuid TEXT PRIMARY KEY,
    external_id TEXT,
    detail_json TEXT NOT NULL,
    updated_at INTEGER
);
CREATE TABLE IF NOT EXISTS cloud_marks (
    case_client_uuid TEXT PRIMARY KEY,
    mark TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS restored_cases (
    case_client_uuid TEXT PRIMARY KEY,
    server_id TEXT,
    upload TEXT
);
CREATE INDEX IF NOT EXISTS idx_vehicles_plate ON vehicles(plate_norm);
CREATE INDEX IF NOT EXISTS idx_problems_vehicle ON problems(vehicle_external_id);
CREATE INDEX IF NOT EXISTS idx_problems_client ON problems(client_uuid);
CREATE INDEX IF NOT EXISTS idx_diags_problem ON diagnostics(problem_external_id);
CREATE INDEX IF NOT EXISTS idx_diags_client ON diagnostics(client_uuid);
CREATE INDEX IF NOT EXISTS idx_case_details_external ON case_details(external_id);
)sql";

// The batch opens no transaction of its own; its conditional statements let a later run add what a
// failed one left out.
util::Status apply_schema(MirrorConnection& c) { return util::context(c.exec(kSchemaBatch), "schema"); }

// Write-ahead logging is recorded in the database file, but the busy timeout belongs to the
// connection and has to be set on every open.
void apply_connection_settings(MirrorConnection& c) {
    (void)c.exec("PRAGMA journal_mode = WAL");
    (void)c.exec("PRAGMA busy_timeout = 3000");
}

}  // namespace cases::mirror
