#pragma once
// The application object over a private cloud world (fake cloud, sealing key, mirror file) with
// cases filed in its mirror, for the case operations' tests.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cases/cloud_fixture.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "cases/sync/media_side.hpp"
#include "frame_driver.hpp"
#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"

namespace app {

class CaseWorld : public cases_test::CloudTest, protected AppDriver {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        cases::sync::set_media_side({});
        i18n::messages::set_locale("en");
        mode(settings::CaseStorageMode::CloudSync);
        auto conn = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(conn);
        app.case_store.mirror->connection = std::move(*conn);
    }
    void TearDown() override {
        mode(std::nullopt);
        cases::sync::set_media_side({});
        CloudTest::TearDown();
    }

    static void mode(std::optional<settings::CaseStorageMode> m) {
        settings::update([m](settings::Settings& s) { s.case_storage_mode = m; });
    }
    static settings::CaseStorageMode current_mode() {
        return settings::read([](const settings::Settings& s) { return s.case_storage_mode; })
            .value_or(settings::CaseStorageMode::CloudSync);
    }

    static cases::CaseDetail detail(const std::string& uuid, const std::string& external, const std::string& plate) {
        cases::CaseDetail d;
        d.client_uuid = uuid;
        d.external_id = external;
        d.status = "saved";
        d.plate = plate;
        d.problem_client_uuid = "prob-" + uuid;
        d.problem_label = "noise";
        d.symptom = "rattle";
        d.conclusion = "old";
        d.captures.push_back({"cap-" + uuid, "screenshot", std::nullopt, {{"med-" + uuid, "screenshot", std::nullopt}}});
        return d;
    }
    // A case filed here: its cached record and its vehicle, problem and diagnostic rows.
    void file_case(const cases::CaseDetail& d) {
        std::lock_guard lock(app.case_store.mirror->mutex);
        ASSERT_TRUE(cases::mirror::upsert_case_detail(app.case_store.mirror->connection, d));
        ASSERT_TRUE(cases::mirror::upsert_case_rows(app.case_store.mirror->connection, d));
    }
    // A case known here and in the cloud, under the server vehicle "veh-a" with one problem "p-a".
    void file_synced_case(const cases::CaseDetail& d) {
        {
            std::lock_guard lock(app.case_store.mirror->mutex);
            ASSERT_TRUE(cases::mirror::upsert_vehicle(app.case_store.mirror->connection,
                                                      {{.external_id = "veh-a", .plate = d.plate}}));
        }
        file_case(d);
        cloud_.put_case_detail(d.external_id, d.to_json());
        cloud_.put_vehicle({{"externalId", "veh-a"}, {"plate", *d.plate}},
                           nlohmann::json{{"externalId", "veh-a"},
                                          {"problems", {{{"externalId", "p-a"}, {"diagnostics", {{{"externalId", d.external_id}}}}}}}});
    }
    // One text column of the first row of a query, or none.
    std::optional<std::string> column(std::string_view sql, std::string_view arg) {
        std::lock_guard lock(app.case_store.mirror->mutex);
        auto st = cases::mirror::Statement::prepare(app.case_store.mirror->connection, sql);
        if (!st) return std::nullopt;
        st->bind(1, arg);
        auto row = st->step();
        if (!row || !*row) return std::nullopt;
        auto v = st->opt_text(0);
        return v ? *v : std::nullopt;
    }
    void exec(const char* sql) {
        std::lock_guard lock(app.case_store.mirror->mutex);
        ASSERT_TRUE(app.case_store.mirror->connection.exec(sql));
    }
    // Frames until `done` holds, for as long as a worker may take on a loaded machine.
    template <class F>
    void frames_until(F done) {
        const test_support::Deadline deadline;
        while (!done() && !deadline.passed()) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(done());
    }
    template <class F>
    static void wait_until(F done) {
        ASSERT_TRUE(test_support::wait_until(done));
    }
    static std::string text(std::string_view id, const i18n::MessageArgs& args = {}) {
        return i18n::messages::tr_display(id, args);
    }
};

}  // namespace app
