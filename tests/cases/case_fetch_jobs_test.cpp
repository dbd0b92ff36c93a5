// The two jobs that fetch one diagnostic for opening: what they post, and that a fetched copy
// is stored in the mirror only while nothing of the case waits in the outboxes.

#include <gtest/gtest.h>

#include "cases/mirror/case_details.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/read_jobs.hpp"
#include "cloud_fixture.hpp"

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

TEST_F(CaseFetchJobs, AFetchedCaseIsStoredUnlessItsSaveOrItsDeletionStillWaits) {
    // srv-1 has nothing waiting; srv-2's save is queued; srv-3 is being deleted by its client
    // uuid, srv-4 by its server id only. A fetch or a refresh puts back only srv-1, and opens
    // neither of the cases being deleted: they are posted as gone.
    auto detail = [](int n) {
        std::string d = kDetail;
        d.replace(d.find("srv-1"), 5, "srv-" + std::to_string(n));
        d.replace(d.find("case-1"), 6, "case-" + std::to_string(n));
        return d;
    };
    for (int n = 1; n <= 4; ++n) cloud_.put_case_detail("srv-" + std::to_string(n), detail(n));
    cases::CasePayload p;
    p.client_uuid = "case-2";
    p.status = "saved";
    ASSERT_TRUE(sync::enqueue_case_payload(p));
    ASSERT_TRUE(sync::write_tombstone({sync::CaseTombstone{"case-3", std::nullopt}}));
    ASSERT_TRUE(sync::write_tombstone({sync::CaseRemoteOnlyTombstone{"case-other", "srv-4"}}));
    struct Row {
        int n;
        bool stored;
        bool opened;
    };
    const Row rows[] = {{1, true, true}, {2, false, true}, {3, false, false}, {4, false, false}};
    for (bool refresh : {false, true}) {
        auto mirror = shared();
        for (const Row& row : rows) {
            const std::string id = "srv-" + std::to_string(row.n);
            const std::string uuid = "case-" + std::to_string(row.n);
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
            }
            std::lock_guard lock(mirror->mutex);
            EXPECT_EQ(cases::mirror::case_external_id_on(mirror->connection, uuid).has_value(), row.stored);
        }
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
