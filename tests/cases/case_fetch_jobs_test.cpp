// The jobs that fetch one diagnostic for opening and for its edit form: what they post, and that
// a fetched copy is filed into the mirror as the gate into the store decides.

#include <gtest/gtest.h>

#include "cases/mirror/case_details.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/read_jobs.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "cloud_fixture.hpp"
#include "test_support.hpp"

namespace {

namespace sync = cases::sync;
using Kind = cases::api::SyncError::Kind;

constexpr const char* kDetail =
    R"({"externalId":"srv-1","clientUuid":"case-1","status":"saved","plate":"ABC1D23","vehicleMake":"Fiat",)"
    R"("captures":[{"clientUuid":"cap-1","kind":"screenshot","annotations":{"a":1},"media":[]}]})";

class CaseFetchJobs : public cases_test::CloudTest {
protected:
    cases::mirror::SharedConnection shared() {
        auto s = std::make_shared<cases::mirror::SharedMirror>();
        s->connection = std::move(*cases::cloud_env()->open_mirror());
        return s;
    }
    static std::optional<std::string> stored_external_id(const cases::mirror::SharedConnection& s) {
        std::lock_guard lock(s->mutex);
        return cases::mirror::case_external_id_on(s->connection, "case-1");
    }
    template <class T>
    static T receive(util::Receiver<sync::CaseUiMessage>& rx) {
        auto m = rx.try_recv();
        EXPECT_TRUE(m.has_value());
        if (!m.has_value()) return T{};
        EXPECT_TRUE(rx.try_recv().is_empty() || rx.try_recv().is_closed()) << "exactly one message";
        return std::get<T>(std::move(*m.value));
    }
};

// What this computer holds of a case whose copy is fetched, by the case's number n (its copy
// "srv-n" in the cloud, client uuid "case-n"); the cloud's copy of each names the make "Fiat".
enum class Here {
    Nothing,           // nothing of the case waits or is here
    SaveQueued,        // its record here ("Local"), a save of it queued
    SaveQueuedAlone,   // a save of it queued, no record of it here
    Deleted,           // its deletion queued, by its client uuid
    DeletedById,       // its deletion queued, by its server id only
    UnreadableRecord,  // a record of an upload without an answer that does not open, its record here
    UnreadableAlone,   // the same with no record of it here
};

class GatedFetches : public CaseFetchJobs {
protected:
    void hold(int n, Here here) {
        const std::string uuid = "case-" + std::to_string(n);
        const std::string id = "srv-" + std::to_string(n);
        std::string d = kDetail;
        d.replace(d.find("srv-1"), 5, id);
        d.replace(d.find("case-1"), 6, uuid);
        cloud_.put_case_detail(id, d);
        if (here == Here::SaveQueued || here == Here::UnreadableRecord) {
            cases::CaseDetail mine;
            mine.client_uuid = uuid;
            mine.external_id = id;
            mine.status = "saved";
            mine.vehicle_make = "Local";
            auto db = cases::cloud_env()->open_mirror();
            ASSERT_TRUE(db);
            ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, mine));
        }
        if (here == Here::SaveQueued || here == Here::SaveQueuedAlone) {
            cases::CasePayload p;
            p.client_uuid = uuid;
            p.status = "saved";
            ASSERT_TRUE(sync::enqueue_case_payload(p));
        }
        if (here == Here::Deleted) ASSERT_TRUE(sync::write_tombstone({sync::CaseTombstone{uuid, std::nullopt}}));
        if (here == Here::DeletedById) {
            ASSERT_TRUE(sync::write_tombstone({sync::CaseRemoteOnlyTombstone{"case-other", id}}));
        }
        if (here == Here::UnreadableRecord || here == Here::UnreadableAlone) {
            const auto records = sync::outbox_dir(sync::kUnansweredDir);
            ASSERT_TRUE(records);
            cases_test::write_bytes(*records / (uuid + ".json"), cases_test::bytes_of("damaged"));
        }
    }
    // The make of the case's record here; none without one.
    static std::optional<std::string> stored_make(const cases::mirror::SharedConnection& s, const std::string& uuid) {
        std::lock_guard lock(s->mutex);
        for (const auto& d : cases::mirror::load_case_details_on(s->connection, cases::mirror::CaseDetailFilter::All)) {
            if (d.client_uuid == uuid) return d.vehicle_make.value_or("");
        }
        return std::nullopt;
    }
};

// A fetch or a refresh files the cloud's copy unless this computer's version stands over it here,
// and opens neither of the cases being deleted: they are posted as gone. A copy of a case whose
// version would stand but of which no version is here is the only one there is: it is filed.
TEST_F(GatedFetches, AFetchedCaseIsFiledUnlessAVersionHereStandsOrItsDeletionWaits) {
    struct Row {
        Here here;
        std::optional<std::string> make;  // of the record here afterwards
        bool opened;
    };
    const Row rows[] = {
        {Here::Nothing, "Fiat", true},          {Here::SaveQueued, "Local", true},
        {Here::SaveQueuedAlone, "Fiat", true},  {Here::Deleted, std::nullopt, false},
        {Here::DeletedById, std::nullopt, false}, {Here::UnreadableRecord, "Local", true},
        {Here::UnreadableAlone, "Fiat", true},
    };
    int n = 0;
    for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(hold(++n, row.here));
    for (bool refresh : {false, true}) {
        auto mirror = shared();
        n = 0;
        for (const Row& row : rows) {
            const std::string id = "srv-" + std::to_string(++n);
            const std::string uuid = "case-" + std::to_string(n);
            SCOPED_TRACE(id + (refresh ? " refreshed" : " fetched"));
            auto [tx, rx] = util::make_channel<sync::CaseUiMessage>();
            if (refresh) {
                sync::refresh_case_job(tx, mirror, id, 7, 0, uuid);
                EXPECT_EQ(receive<sync::CaseRefreshMessage>(rx).result.has_value(), row.opened);
            } else {
                sync::fetch_case_job(tx, mirror, id, 7);
                auto m = receive<sync::CaseDetailMessage>(rx);
                EXPECT_EQ(m.external_id, id);
                EXPECT_EQ(m.generation, 7u);
                EXPECT_EQ(m.result.has_value(), row.opened);
                if (m.result) EXPECT_EQ(m.result->vehicle_make, row.make) << "not the version the gate keeps";
            }
            EXPECT_EQ(stored_make(mirror, uuid), row.make);
        }
    }
}

// The edit form of a diagnostic that is not cached opens with what the gate shows of the fetched
// copy: this computer's version where it stands over the copy here, else the copy; a case whose
// deletion waits does not open. Nothing is filed.
TEST_F(GatedFetches, TheEditFormOfAnUncachedCaseOpensWithTheVersionTheGateShows) {
    struct Row {
        Here here;
        std::optional<std::string> shown;  // the make the form opens with; none: not opened
    };
    const Row rows[] = {
        {Here::Nothing, "Fiat"},         {Here::SaveQueued, "Local"},      {Here::SaveQueuedAlone, "Fiat"},
        {Here::Deleted, std::nullopt},   {Here::UnreadableRecord, "Local"}, {Here::UnreadableAlone, "Fiat"},
    };
    auto mirror = shared();
    int n = 0;
    for (const Row& row : rows) {
        const std::string id = "srv-" + std::to_string(++n);
        SCOPED_TRACE(id);
        ASSERT_NO_FATAL_FAILURE(hold(n, row.here));
        const std::optional<std::string> before = stored_make(mirror, "case-" + std::to_string(n));
        auto [tx, rx] = util::make_channel<sync::CaseUiMessage>();
        sync::edit_fetch_job(tx, id, 4);
        auto m = receive<sync::EditCaseMessage>(rx);
        EXPECT_FALSE(m.refresh);
        EXPECT_EQ(m.request, 4u);
        EXPECT_EQ(m.result ? m.result->vehicle_make : std::nullopt, row.shown);
        EXPECT_EQ(stored_make(mirror, "case-" + std::to_string(n)), before) << "the form's fetch filed its copy";
    }
}

TEST_F(CaseFetchJobs, ARefreshCarriesTheOpenAndTheCachedCopy) {
    cloud_.put_case_detail("srv-1", kDetail);
    auto mirror = shared();
    auto [tx, rx] = util::make_channel<sync::CaseUiMessage>();
    sync::refresh_case_job(tx, mirror, "srv-1", 3, 0xabcd, "case-1");
    auto m = receive<sync::CaseRefreshMessage>(rx);
    EXPECT_EQ(m.generation, 3u);
    EXPECT_EQ(m.hash, 0xabcdu);
    EXPECT_EQ(m.client_uuid, "case-1");
    ASSERT_TRUE(m.result);
    EXPECT_NE(m.result->content_hash(), 0xabcdu);
    EXPECT_EQ(stored_external_id(mirror), "srv-1");
}

TEST_F(CaseFetchJobs, AFailedFetchPostsOneErrorAndWritesNothing) {
    struct Row {
        test_support::FakeCloud::Reply reply;
        Kind kind;
    };
    const Row rows[] = {
        {{.status = 502}, Kind::Server},
        {{.status = 429}, Kind::RateLimited},
        {{.drop = true}, Kind::Network},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.kind));
        auto mirror = shared();
        cloud_.script("GET", "/cases/srv-1", row.reply);
        auto [tx, rx] = util::make_channel<sync::CaseUiMessage>();
        sync::fetch_case_job(tx, mirror, "srv-1", 1);
        auto m = receive<sync::CaseDetailMessage>(rx);
        ASSERT_FALSE(m.result);
        EXPECT_EQ(m.result.error().kind, row.kind);
        EXPECT_FALSE(stored_external_id(mirror));
    }
}

TEST_F(CaseFetchJobs, AJobWhoseFrameIsGoneEndsNormally) {
    cloud_.put_case_detail("srv-1", kDetail);
    auto mirror = shared();
    auto [tx, rx] = util::make_channel<sync::CaseUiMessage>();
    { auto gone = std::move(rx); }
    sync::refresh_case_job(tx, mirror, "srv-1", 1, 0, "case-1");
    EXPECT_EQ(stored_external_id(mirror), "srv-1");
}

}  // namespace
