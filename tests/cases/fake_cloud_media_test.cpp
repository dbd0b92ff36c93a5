// The object-store half of the fake cloud through the HTTP client: presigned single upload,
// multipart upload, download URL with a resumed range. Storage requests carry no token.
// Stored objects live in files of the fake's own folder and move through it streamed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/http_client.hpp"
#include "support/fake_cloud.hpp"
#include "support/peak_memory.hpp"

namespace {

using platform::http::Request;

// Each test gets its own fake cloud, so media ids such as m1 or v1 never meet those of another
// test.
class FakeCloudMedia : public ::testing::Test {
protected:
    // Sends one call to the API half with the bearer token and returns the parsed reply. The
    // content type goes along only when there is a body, and a status of 400 or more is reported
    // with the path and the reply text.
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

    // Uploads to a presigned URL as it stands: no base URL is added and no token is set, which the
    // single-upload test later checks in the request log.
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

    // Starts a multipart upload of media `uuid`, PUTs each of `parts` and completes it.
    void multipart(const std::string& uuid, const std::vector<std::string>& parts) {
        auto s = api("POST", "/cases/srv-1/media/multipart/start",
                     nlohmann::json{{"captureClientUuid", "cap"}, {"mediaClientUuid", uuid}, {"kind", "video_clip"},
                                    {"contentType", "video/mp4"}}
                         .dump());
        const std::string id = s["mediaExternalId"];
        const std::string upload = s["uploadId"];
        nlohmann::json done = nlohmann::json::array();
        for (size_t i = 0; i < parts.size(); ++i) {
            // Part numbers count from 1, so parts[0] goes up as part 1.
            const int n = static_cast<int>(i + 1);
            auto u = api("POST", "/cases/srv-1/media/" + id + "/multipart/part",
                         nlohmann::json{{"uploadId", upload}, {"partNumber", n}}.dump());
            auto resp = put(u["url"], parts[i]);
            ASSERT_TRUE(resp.header("etag"));
            // The completion call must name each part with the ETag its own PUT returned, so the
            // pairs are gathered here in upload order.
            done.push_back({{"partNumber", n}, {"etag", *resp.header("ETag")}});
        }
        api("POST", "/cases/srv-1/media/" + id + "/multipart/complete",
            nlohmann::json{{"uploadId", upload}, {"parts", done}, {"sizeBytes", 0}, {"checksum", "c"}, {"durationMs", 10}}
                .dump());
    }

    test_support::FakeCloud cloud_;
};

// Bytes that differ at every offset modulo a large prime, so a slice from the wrong place shows.
std::string pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    // The multiplier leaves 70 modulo 251, so each byte is the one before plus 70, wrapped at 251:
    // seed 1 gives 1, 71, 141, 211, 30. The sequence repeats after 251 bytes, so a shift by any
    // other distance that is not a multiple of 251 changes every byte.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 2654435761u + seed) % 251);
    return s;
}


// Follows one object through presign, PUT, confirm and download. The size given to confirm, 7, is
// the length of PNGDATA and comes back as the storage used.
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
    // An open-ended range from offset 3 skips PNG and leaves the last four bytes, DATA, answered
    // as partial content (206).
    g.headers.push_back({"Range", "bytes=3-"});
    auto part = platform::http::perform(g);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, "DATA");
    // The log holds API and storage requests together; the first path segment tells them apart,
    // and only the storage ones must lack an authorization value.
    for (const auto& r : cloud_.requests()) {
        if (r.segments[0] == "storage") {
            EXPECT_EQ(r.authorization, "") << r.target;
        }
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
        // The parts differ in length and letter, so a swapped, lost or doubled part would change
        // the joined AAABB.
        auto resp = put(u["url"], n == 1 ? "AAA" : "BB");
        ASSERT_TRUE(resp.header("etag"));
        parts.push_back({{"partNumber", n}, {"etag", *resp.header("ETag")}});
    }
    api("POST", "/cases/srv-1/media/" + id + "/multipart/complete",
        nlohmann::json{{"uploadId", upload}, {"parts", parts}, {"sizeBytes", 5}, {"checksum", "c"}, {"durationMs", 10}}.dump());
    EXPECT_EQ(cloud_.media_bytes("v1"), "AAABB");
    EXPECT_TRUE(cloud_.media().at("v1").confirmed);
}

// Parts larger than the fake's buffers are joined in order from their files, and a range of the
// joined object read back from any offset (within a part, across parts) is the same bytes.
TEST_F(FakeCloudMedia, LargePartsJoinInOrderAndServeRanges) {
    // The lengths add up to 5,600,020 bytes and are not round, so the joins fall at uneven
    // offsets. Each part has its own seed, so parts joined in the wrong order would not compare
    // equal.
    const std::vector<std::string> parts = {pattern(3'500'000, 1), pattern(2'100'003, 2), pattern(17, 3)};
    multipart("v2", parts);
    const std::string whole = parts[0] + parts[1] + parts[2];
    ASSERT_EQ(cloud_.media_bytes("v2"), whole);

    auto u = api("GET", "/cases/srv-1/media/v2/url");
    // The offsets cover the whole object, its second byte, a point inside part one, the last byte
    // of part one (3,499,999, so the reply crosses both joins), a point 500,000 bytes into part
    // two, and the very last byte.
    for (const size_t from : {size_t{0}, size_t{1}, size_t{1'048'576}, size_t{3'499'999}, size_t{4'000'000}, whole.size() - 1}) {
        SCOPED_TRACE(from);
        Request g;
        g.url = u["url"];
        // The reply is held in memory here, and 8 MiB leaves room for all 5,600,020 bytes.
        g.max_reply_bytes = 8 << 20;
        // Offset 0 is asked for without a Range header, so the same loop also covers the plain
        // reply with status 200.
        if (from > 0) g.headers.push_back({"Range", "bytes=" + std::to_string(from) + "-"});
        auto got = platform::http::perform(g);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->status, from > 0 ? 206 : 200);
        // Compared as a bool so that a mismatch prints the received size and not megabytes of
        // bytes.
        EXPECT_TRUE(got->body == whole.substr(from)) << got->body.size();
    }
}

// Objects and parts are files in the fake's own folder, which goes away with the fake.
TEST(FakeCloudStorage, ObjectsAreFilesOfItsFolderRemovedWithIt) {
    // Declared outside the block because the path is still needed after the fake is destroyed.
    std::filesystem::path dir;
    {
        test_support::FakeCloud cloud;
        dir = cloud.storage_dir();
        cloud.put_media("srv-1", "m1", "PNGDATA");
        cloud.put_object("other", "XYZ");
        std::vector<std::string> held;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::ifstream in(e.path(), std::ios::binary);
            held.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // Directory iteration has no fixed order, so the contents are sorted before they are
        // compared.
        std::sort(held.begin(), held.end());
        EXPECT_EQ(held, (std::vector<std::string>{"PNGDATA", "XYZ"}));
    }
    EXPECT_FALSE(std::filesystem::exists(dir));
}

// A clip far larger than any buffer goes up in parts and comes back down while the memory of
// the process (fake and client both) grows by a small bounded amount.
TEST_F(FakeCloudMedia, TransfersLargeObjectsInBoundedMemory) {
    // Four parts of 48 MiB make 192 MiB, while the growth allowed at the end is 32 MiB. That is
    // less than a single part, so holding even one whole part in memory would fail the test.
    constexpr size_t kPart = 48u << 20;
    constexpr int kParts = 4;
    cloud_.log_storage_bodies(false);
    // The peak is reset before the baseline is read; a high mark left by an earlier test could
    // otherwise hide the growth of this one.
    ASSERT_TRUE(test_support::reset_peak_memory());
    const auto before = test_support::peak_memory();
    ASSERT_TRUE(before);

    auto s = api("POST", "/cases/srv-1/media/multipart/start",
                 R"({"captureClientUuid":"cap","mediaClientUuid":"big","kind":"video_clip","contentType":"video/mp4"})");
    const std::string id = s["mediaExternalId"];
    const std::string upload = s["uploadId"];
    nlohmann::json done = nlohmann::json::array();
    const std::string block = pattern(1 << 16, 7);
    for (int n = 1; n <= kParts; ++n) {
        auto u = api("POST", "/cases/srv-1/media/" + id + "/multipart/part",
                     nlohmann::json{{"uploadId", upload}, {"partNumber", n}}.dump());
        Request p;
        p.method = "PUT";
        p.url = u["url"];
        p.upload_size = kPart;
        size_t sent = 0;
        // Produces the part from one 64 KiB block instead of building 48 MiB. Each call gives the
        // smallest of the room offered, the block and what is left of the part, so the count
        // returned falls to 0 once sent reaches kPart. sent is captured by reference and starts
        // again at 0 for each part.
        p.upload_read = [&](std::span<char> into) {
            const size_t k = std::min({into.size(), block.size(), kPart - sent});
            std::copy_n(block.data(), k, into.data());
            sent += k;
            return k;
        };
        auto resp = platform::http::perform(p);
        ASSERT_TRUE(resp) << resp.error();
        ASSERT_EQ(resp->status, 200);
        done.push_back({{"partNumber", n}, {"etag", *resp->header("ETag")}});
    }
    api("POST", "/cases/srv-1/media/" + id + "/multipart/complete",
        nlohmann::json{{"uploadId", upload}, {"parts", done}, {"sizeBytes", 0}, {"checksum", "c"}, {"durationMs", 1}}.dump());

    auto u = api("GET", "/cases/srv-1/media/big/url");
    Request g;
    g.url = u["url"];
    g.timeout = std::chrono::seconds(120);
    uint64_t received = 0;
    // Counts the bytes and drops them, so the client side does not gather the 192 MiB either. Only
    // the total is checked; the content of joined parts is covered by the test with patterns.
    g.on_bytes = [&](std::string_view b) {
        received += b.size();
        return true;
    };
    auto got = platform::http::perform(g);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(received, uint64_t{kPart} * kParts);
    const auto after = test_support::peak_memory();
    ASSERT_TRUE(after);
    EXPECT_LT(test_support::peak_growth(*before, *after), uint64_t{32} << 20)
        << "peak grew from " << *before << " to " << *after;
}

}  // namespace
