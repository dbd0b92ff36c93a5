// Classification of error answers, the debug form of SyncError, the failure mark's window and
// the URL rules of the HTTP client.

#include <gtest/gtest.h>

#include "cases/api/failure_marker.hpp"
#include "cases/api/sync_error.hpp"
#include "cases/api/upload_outcome.hpp"
#include "platform/http_client.hpp"

namespace {

using cases::api::SyncError;
using K = cases::api::MediaUploadOutcome::Kind;

// Checks, with no server involved, the functions that sort, print and filter what the cloud calls
// produce. Two classifiers read a status and body by different rules: for 404 with a known error
// code, sync_error_from_status keeps a Server error with the raw body, while
// upload_outcome_from_status gives NotFound. The other tests cover the escaped debug text, the age
// limit of the failure mark and the URL rules. Only the failure mark is state that outlives a
// call, and its test clears it at the end.
TEST(SyncErrorFromStatus, EachStatusClass) {
    struct Case {
        uint16_t status;
        std::string body;
        SyncError want;
    };
    // 401, 403 and 429 are decided by status alone, whatever the body says. For 400 the error code
    // is taken only when the whole body is one valid JSON object with a single, non-empty string
    // "error"; an empty, null or duplicate value or trailing text keeps the raw body instead.
    // Surrounding blanks and other keys do no harm.
    const Case cases[] = {
        {401, R"({"error":"quota_exceeded"})", SyncError::auth()},
        {403, "", SyncError::auth()},
        {429, "slow down", SyncError::rate_limited()},
        {400, R"({"error":"case_not_found"})", SyncError::rejected("case_not_found")},
        {400, "bad", SyncError::rejected("bad")},
        {400, R"({"error":""})", SyncError::rejected(R"({"error":""})")},
        {400, R"({"error":null})", SyncError::rejected(R"({"error":null})")},
        {400, R"( {"error":"quota_exceeded","x":[1]} )", SyncError::rejected("quota_exceeded")},
        {400, R"({"error":"a"} trailing)", SyncError::rejected(R"({"error":"a"} trailing)")},
        {400, R"({"error":"a","error":"b"})", SyncError::rejected(R"({"error":"a","error":"b"})")},
        {409, "", SyncError::rejected("")},
        {404, R"({"error":"case_not_found"})", SyncError::server(404, R"({"error":"case_not_found"})")},
        {402, "pay", SyncError::server(402, "pay")},
        {502, "oops", SyncError::server(502, "oops")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cases::api::sync_error_from_status(c.status, c.body), c.want) << c.status << " " << c.body;
    }
}

TEST(UploadOutcomeFromStatus, RulesInOrder) {
    struct Case {
        uint16_t status;
        std::string body;
        K kind;
        std::string message;
    };
    // Order matters: 413 means quota even when the body names media_not_found, and a
    // quota_exceeded body wins over status 500. A 404 counts as NotFound only with a known code in
    // the body; with an empty body it is Rejected. The 504 row shows that the server's body stays
    // out of the message.
    const Case cases[] = {
        {413, R"({"error":"media_not_found"})", K::QuotaExceeded, "presign quota_exceeded"},
        {500, R"({"error":"quota_exceeded"})", K::QuotaExceeded, "presign quota_exceeded"},
        {404, R"({"error":"media_not_found"})", K::NotFound, "presign media_not_found"},
        {409, R"({"error":"capture_not_found"})", K::NotFound, "presign capture_not_found"},
        {404, "", K::Rejected, "presign 404"},
        {400, R"({"error":"other"})", K::Rejected, "presign 400"},
        {401, "", K::Transient, "presign auth 401"},
        {429, "", K::RateLimited, "presign rate-limited"},
        {503, "", K::Transient, "presign unavailable"},
        {504, "secret body", K::Transient, "presign server 504"},
    };
    for (const Case& c : cases) {
        const auto out = cases::api::upload_outcome_from_status("presign", c.status, c.body);
        EXPECT_EQ(out.kind, c.kind) << c.status;
        EXPECT_EQ(out.message, c.message) << c.status;
    }
}

TEST(SyncErrorDebug, NamesPayloadsAndEscapes) {
    EXPECT_EQ(SyncError::auth().debug(), "Auth");
    EXPECT_EQ(SyncError::rate_limited().debug(), "RateLimited");
    EXPECT_EQ(SyncError::server(404, "nf").debug(), R"(Server(404, "nf"))");
    // The length 10 is needed because the text contains a NUL, at which the plain constructor
    // would stop, losing the last two characters.
    EXPECT_EQ(SyncError::network(std::string("a\"b\\c\n\r\t\0\x1b", 10)).debug(),
              R"(Network("a\"b\\c\n\r\t\0\u{1b}"))");
    EXPECT_EQ(SyncError::malformed("é").debug(), "Malformed(\"é\")");
}

TEST(FailureMarker, WindowOfTwoMinutes) {
    using cases::api::recently_unreachable;
    // Zero means that no mark is set, so it must not be read as a failure 5 ms ago.
    EXPECT_FALSE(recently_unreachable(0, 5));
    EXPECT_TRUE(recently_unreachable(1000, 1000 + 119'999));
    // The window excludes its end: an age of 119,999 ms is still recent, 120,000 ms is not.
    EXPECT_FALSE(recently_unreachable(1000, 1000 + 120'000));
    EXPECT_TRUE(recently_unreachable(5000, 10));  // a mark "in the future" counts as fresh
    cases::api::mark_cloud_failure();
    EXPECT_TRUE(cases::api::cloud_recently_unreachable());
    cases::api::clear_cloud_failure();
    EXPECT_FALSE(cases::api::cloud_recently_unreachable());
}

TEST(HttpUrl, PathSegmentsAreEscaped) {
    using platform::http::escape_path_segment;
    EXPECT_EQ(escape_path_segment("Abc-1._~"), "Abc-1._~");
    EXPECT_EQ(escape_path_segment("a/b?c#d e"), "a%2Fb%3Fc%23d%20e");
    // Escaping works on UTF-8 bytes, so each accented letter becomes two escapes and the plain "o"
    // stays.
    EXPECT_EQ(escape_path_segment("ção"), "%C3%A7%C3%A3o");
    // Dots pass inside a longer segment, but a segment that is only "." or ".." is escaped, since
    // URL handling would otherwise resolve it as a step in the path.
    EXPECT_EQ(escape_path_segment(".."), "%2E%2E");
    EXPECT_EQ(escape_path_segment("."), "%2E");
    EXPECT_EQ(escape_path_segment(""), "");
}

TEST(HttpUrl, OnlyHttpsOrLoopbackHttp) {
    using platform::http::check_url;
    EXPECT_TRUE(check_url("https://api.example.test/v1"));
    EXPECT_TRUE(check_url("http://127.0.0.1:8080"));
    EXPECT_TRUE(check_url("http://[::1]:9"));
    EXPECT_TRUE(check_url("http://LOCALHOST:9"));
    EXPECT_FALSE(check_url("http://api.example.test"));
    EXPECT_FALSE(check_url("http://127.0.0.2"));
    EXPECT_FALSE(check_url("ftp://127.0.0.1/x"));
    EXPECT_FALSE(check_url("file:///etc/passwd"));
    EXPECT_FALSE(check_url("not a url"));
    // Everything after the question mark is cut, so a signature in the query does not reach the
    // log.
    EXPECT_EQ(platform::http::loggable_url("https://s.test/a/b?X-Sig=secret"), "https://s.test/a/b?…");
}

}  // namespace
