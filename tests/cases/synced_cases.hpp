#pragma once
// A store whose cases are all synced, for the tests of the cloud wipe and of its take-back: cases
// known here, in the delivered-cases map and on the server, ten on each server vehicle; and what
// the tests look at afterwards (the server copies the delete outbox is to delete, the mirror's
// cases).

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <string>
#include <vector>

#include "cases/cloud_env.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/outbox_files.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/fake_cloud.hpp"

namespace cases_test {

inline constexpr int kCasesPerPlate = 10;

inline std::string case_id(int i) { return fmt::format("c{:03}", i); }
inline std::string server_id(int i) { return fmt::format("srv-c{:03}", i); }
inline std::string vehicle_id(int v) { return fmt::format("veh-{:02}", v); }
inline std::string plate(int v) { return fmt::format("ABC{:02}D", v); }

// `count` cases known here, in the delivered-cases map and on the server, ten on each server
// vehicle, which has its owner's name and answers its own GET; the storage mode saved is the
// cloud. With `problems`, each case names a problem of its vehicle, and so has its diagnostic row
// here; without, it names none and has none.
inline void put_synced_cases(test_support::FakeCloud& cloud, int count, bool problems = false) {
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
    settings::save_settings();
    auto db = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("BEGIN IMMEDIATE"));
    for (int v = 0; v * kCasesPerPlate < count; ++v) {
        const std::string owner = fmt::format("Owner {}", v);
        ASSERT_TRUE(cases::mirror::upsert_vehicle(*db, {{.external_id = vehicle_id(v), .plate = plate(v), .owner_name = owner}}));
        const nlohmann::json summary = {{"externalId", vehicle_id(v)}, {"plate", plate(v)}, {"ownerName", owner}};
        nlohmann::json detail = summary;
        detail["problems"] = nlohmann::json::array();
        cloud.put_vehicle(summary, std::move(detail));
    }
    cases::sync::DeliveredMap delivered;
    for (int i = 0; i < count; ++i) {
        cases::CaseDetail d;
        d.client_uuid = case_id(i);
        d.external_id = server_id(i);
        d.status = "saved";
        d.plate = plate(i / kCasesPerPlate);
        if (problems) {
            d.problem_client_uuid = fmt::format("prob-{:02}", i / kCasesPerPlate);
            d.problem_label = "noise";
        }
        ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, d));
        ASSERT_TRUE(cases::mirror::upsert_case_rows(*db, d));
        delivered[d.client_uuid] = d.external_id;
        cloud.put_case_detail(d.external_id, d.to_json());
    }
    ASSERT_TRUE(db->exec("COMMIT"));
    ASSERT_TRUE(cases::sync::write_json_map_atomic(*cases::sync::delivered_path(), delivered));
}

// The server ids that the delete outbox's deletions of cases' server copies delete.
inline std::set<std::string> tombstoned() {
    std::set<std::string> out;
    const auto entries = cases::sync::load_tombstones(*cases::sync::delete_outbox_dir());  // held: ranged over
    if (!entries) return out;
    for (const auto& e : *entries) {
        if (const auto* t = std::get_if<cases::sync::CaseRemoteOnlyTombstone>(&e.tombstone.v)) out.insert(t->case_external_id);
    }
    return out;
}

// Whether the wipe named `wipe` queued the deletion of the copy of the case `client_uuid` that no
// server id names: it waits in the delete outbox for the delete drain to find the copy once the
// cloud can no longer store the upload that may have made it.
inline bool lookup_queued(const std::string& client_uuid, const std::optional<std::string>& wipe) {
    const auto entries = cases::sync::load_tombstones(*cases::sync::delete_outbox_dir());
    if (!entries) return false;
    for (const auto& e : *entries) {
        const auto* t = std::get_if<cases::sync::CaseRemoteOnlyTombstone>(&e.tombstone.v);
        if (t && t->case_client_uuid == client_uuid && t->case_external_id.empty() && t->wipe == wipe) return true;
    }
    return false;
}

inline std::vector<cases::CaseDetail> mirror_cases() {
    auto db = cases::cloud_env()->open_mirror();
    if (!db) return {};
    return cases::mirror::load_case_details_on(*db, cases::mirror::CaseDetailFilter::All);
}

}  // namespace cases_test
