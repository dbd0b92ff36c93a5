// The request pattern against the fake cloud: what is sent (token, URL, body headers), what
// each kind of answer becomes, the failure mark, and the transport rules (escaped ids, reply
// caps, redirects that must not carry the token elsewhere).

#include <gtest/gtest.h>

#include "cases/api/case_calls.hpp"
#include "cases/api/failure_marker.hpp"
#include "cases/api/request.hpp"
#include "cloud_fixture.hpp"

namespace {

using cases::api::SyncError;
using K = SyncError::Kind;
using Reply = test_support::FakeCloud::Reply;

// Drives the request functions against a scripted fake cloud and checks both ends: what the fake
// received, and which SyncError kind or parsed value the caller got back. Each test scripts an
// answer for a method and path, makes the call, then reads the recorded requests. The failure mark
// is process-wide, so tests that look at it set or clear it first. This reply is the well-formed
// case detail the tests share; one row also sends it under a wrong length.
constexpr const char* kDetail =
    R"({"externalId":"srv-9","clientUuid":"c-1","status":"saved","captures":[]})";

class CloudCalls : public cases_test::CloudTest {};

TEST_F(CloudCalls, FetchSendsTokenAndReadsTheCase) {
    cloud_.put_case_detail("srv-9", kDetail);
    // Set beforehand so that the zero checked below can only come from the successful call;
    // without it the mark would already be zero from SetUp.
    cases::api::mark_cloud_failure();
    auto d = cases::api::fetch_case_detail("srv-9");
    ASSERT_TRUE(d) << d.error().debug();
    EXPECT_EQ(d->client_uuid, "c-1");
    EXPECT_EQ(cases::api::last_cloud_failure_ms(), 0u);  // a success clears the mark at once
    const auto reqs = cloud_.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, "/cases/srv-9");
    EXPECT_EQ(reqs[0].authorization, "Bearer tok-123");
    EXPECT_FALSE(reqs[0].has_content_type);
    EXPECT_TRUE(reqs[0].body.empty());
}

TEST_F(CloudCalls, FetchOutcomesAndTheMark) {
    struct Case {
        Reply reply;
        K kind;
        uint16_t status;
        bool marks;
    };
    // Only a Server error carries the HTTP status; the other kinds leave it 0. The mark follows
    // transport failures alone: a 503 is still an answer and sets nothing. The 2500 ms delay
    // outlasts the fixture's 1500 ms limit. The last row announces 80 bytes but sends the 72 of
    // kDetail, so the connection ends 8 bytes short and the call must not accept the body,
    // although it is complete JSON.
    const Case cases[] = {
        {{.status = 404, .body = R"({"error":"case_not_found"})"}, K::Server, 404, false},
        {{.status = 401}, K::Auth, 0, false},
        {{.status = 429}, K::RateLimited, 0, false},
        {{.status = 503, .body = "down"}, K::Server, 503, false},
        {{.status = 200, .body = R"({"clientUuid":"c"})"}, K::Malformed, 0, false},
        {{.status = 200, .body = "[1,"}, K::Malformed, 0, false},
        {{.delay_ms = 2500}, K::Network, 0, true},
        {{.drop = true}, K::Network, 0, true},
        {{.raw = "HTTP/1.1 200 OK\r\nContent-Type: appl"}, K::Network, 0, true},  // the head cut off
        {{.raw = std::string("HTTP/1.1 200 OK\r\nContent-Length: 80\r\n\r\n") + kDetail}, K::Network, 0, true},
    };
    for (const Case& c : cases) {
        // Cleared for each row, or the mark left by one Network row would make the next row's
        // check meaningless.
        cases::api::clear_cloud_failure();
        cloud_.script("GET", "/cases/x", c.reply);
        auto d = cases::api::fetch_case_detail("x");
        ASSERT_FALSE(d);
        EXPECT_EQ(d.error().kind, c.kind) << d.error().debug();
        EXPECT_EQ(d.error().status, c.status);
        EXPECT_EQ(cases::api::last_cloud_failure_ms() != 0, c.marks) << d.error().debug();
        if (c.kind == K::Malformed) {
            EXPECT_TRUE(d.error().text.starts_with("Failed to read JSON: ")) << d.error().text;
        }
    }
}

TEST_F(CloudCalls, NoAccountSendsNothing) {
    // Replaces the environment SetUp installed with one whose account lookup returns nothing. The
    // fake keeps running, so a request sent by mistake would be counted.
    install(false);
    EXPECT_EQ(cases::api::fetch_case_detail("srv-9").error(), SyncError::auth());
    EXPECT_EQ(cases::api::delete_remote_case("srv-9").error(), SyncError::auth());
    EXPECT_EQ(cloud_.request_count(), 0u);
}

TEST_F(CloudCalls, IdsCannotChangeThePath) {
    (void)cases::api::delete_remote_case("../vehicles/7?all=1#x");
    const auto reqs = cloud_.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "DELETE");
    // The slashes, the question mark and the hash are escaped, so the whole id stays one segment
    // after "cases" and no query arises. The dots may stay as they are because the segment is more
    // than just dots.
    EXPECT_EQ(reqs[0].target, "/cases/..%2Fvehicles%2F7%3Fall%3D1%23x");
    ASSERT_EQ(reqs[0].segments.size(), 2u);
    EXPECT_EQ(reqs[0].segments[1], "../vehicles/7?all=1#x");
    EXPECT_TRUE(reqs[0].query.empty());
}

TEST_F(CloudCalls, ReplyBodiesAreCapped) {
    install(true, true, std::chrono::milliseconds(30'000));  // 32 MiB must arrive before the limit
    // One byte over the cap. A body of spaces would be Malformed as JSON too, so the kind alone
    // proves nothing; the word "exceeds" in the text shows that the size check refused it.
    cloud_.script("GET", "/cases/big", {.status = 200, .body = std::string(cases::api::kCaseDetailReplyCap + 1, ' ')});
    auto d = cases::api::fetch_case_detail("big");
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().kind, K::Malformed);
    EXPECT_NE(d.error().text.find("exceeds"), std::string::npos) << d.error().text;

    // An error body over the cap counts as unreadable: the empty text.
    cloud_.script("POST", "/cases/problems/p/label", {.status = 409, .body = std::string(70'000, 'x')});
    // Built by hand to reach sync_call directly, since what matters here is how it treats the body
    // of an error answer, not a particular call.
    cases::api::ApiRequest req;
    req.method = "POST";
    req.path = "/cases/problems/p/label";
    req.json_body = "{}";
    auto r = cases::api::sync_call(req);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), SyncError::rejected(""));
}

TEST_F(CloudCalls, RedirectsKeepTheTokenAtHome) {
    // Same server, another host name: the token must not follow.
    const std::string elsewhere = "http://localhost:" + std::to_string(cloud_.port()) + "/cases/srv-9";
    cloud_.put_case_detail("srv-9", kDetail);
    cloud_.script("GET", "/cases/moved", {.status = 307, .location = elsewhere});
    auto d = cases::api::fetch_case_detail("moved");
    ASSERT_TRUE(d) << d.error().debug();
    const auto reqs = cloud_.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].authorization, "Bearer tok-123");
    EXPECT_EQ(reqs[1].authorization, "");

    // A redirect to plain http on another host is refused: no response at all.
    cloud_.script("GET", "/cases/away", {.status = 302, .location = "http://example.test/cases/srv-9"});
    auto away = cases::api::fetch_case_detail("away");
    ASSERT_FALSE(away);
    // The caller sees a refused redirect as a Network error, the same kind as a dropped
    // connection, not as a Server error with status 302.
    EXPECT_EQ(away.error().kind, K::Network);
}

TEST_F(CloudCalls, DeleteAcceptsAnySuccessWithoutReadingIt) {
    cloud_.script("DELETE", "/cases/srv-1", {.status = 200, .body = "not json"});
    // The body would fail to parse, so success here shows that the status alone decides.
    EXPECT_TRUE(cases::api::delete_remote_case("srv-1"));
    // A missing case is still reported as an error at this level; whether 404 settles a deletion
    // is left to the caller, as the delete drain does.
    cloud_.script("DELETE", "/cases/srv-1", {.status = 404});
    EXPECT_EQ(cases::api::delete_remote_case("srv-1").error(), SyncError::server(404, ""));
}

}  // namespace
