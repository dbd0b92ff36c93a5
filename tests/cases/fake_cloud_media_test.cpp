// The object-store half of the fake cloud through the HTTP client: presigned single upload,
// multipart upload, download URL with a resumed range. Storage requests carry no token.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/http_client.hpp"
#include "support/fake_cloud.hpp"

namespace {

using platform::http::Request;

class FakeCloudMedia : public ::testing::Test {
protected:
    nlohmann::json api(const std::string& method, const std::string& path, const std::string& body = "") {
        Request r;
        r.method = method;
        r.url = cloud_.base_url() + path;
        r.bearer_token = "t";
        if (!body.empty()) {
            r.body = body;
            r.headers.push_back({"Content-Type", "application/json"});
        }
        auto resp = platform::http::perform(r);
        EXPECT_TRUE(resp) << resp.error();
        EXPECT_LT(resp->status, 400) << path << " " << resp->body;
        return nlohmann::json::parse(resp->body);
    }

    platform::http::Response put(const std::string& url, std::string bytes) {
        Request r;
        r.method = "PUT";
        r.url = url;
        r.body = std::move(bytes);
        r.headers.push_back({"Content-Type", "video/mp4"});
        auto resp = platform::http::perform(r);
        EXPECT_TRUE(resp) << resp.error();
        return *resp;
    }

    test_support::FakeCloud cloud_;
};

TEST_F(FakeCloudMedia, SingleUploadThenResumedDownload) {
    auto p = api("POST", "/cases/srv-1/media/presign",
                 R"({"captureClientUuid":"cap","mediaClientUuid":"m1","kind":"screenshot","contentType":"image/png"})");
    const std::string url = p["url"];
    EXPECT_EQ(put(url, "PNGDATA").status, 200);
    auto c = api("POST", "/cases/srv-1/media/" + p["mediaExternalId"].get<std::string>() + "/confirm",
                 R"({"sizeBytes":7,"checksum":"x","durationMs":null})");
    EXPECT_EQ(c["storageUsedBytes"], 7);
    EXPECT_EQ(cloud_.media_bytes("m1"), "PNGDATA");

    auto u = api("GET", "/cases/srv-1/media/m1/url");
    Request g;
    g.url = u["url"];
    g.headers.push_back({"Range", "bytes=3-"});
    auto part = platform::http::perform(g);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, "DATA");
    for (const auto& r : cloud_.requests()) {
        if (r.segments[0] == "storage") EXPECT_EQ(r.authorization, "") << r.target;
    }
}

TEST_F(FakeCloudMedia, MultipartUploadJoinsPartsByNumber) {
    auto s = api("POST", "/cases/srv-1/media/multipart/start",
                 R"({"captureClientUuid":"cap","mediaClientUuid":"v1","kind":"video_clip","contentType":"video/mp4"})");
    const std::string id = s["mediaExternalId"];
    const std::string upload = s["uploadId"];
    nlohmann::json parts = nlohmann::json::array();
    for (int n : {1, 2}) {
        auto u = api("POST", "/cases/srv-1/media/" + id + "/multipart/part",
                     nlohmann::json{{"uploadId", upload}, {"partNumber", n}}.dump());
        auto resp = put(u["url"], n == 1 ? "AAA" : "BB");
        ASSERT_TRUE(resp.header("etag"));
        parts.push_back({{"partNumber", n}, {"etag", *resp.header("ETag")}});
    }
    api("POST", "/cases/srv-1/media/" + id + "/multipart/complete",
        nlohmann::json{{"uploadId", upload}, {"parts", parts}, {"sizeBytes", 5}, {"checksum", "c"}, {"durationMs", 10}}.dump());
    EXPECT_EQ(cloud_.media_bytes("v1"), "AAABB");
    EXPECT_TRUE(cloud_.media().at("v1").confirmed);
}

}  // namespace
