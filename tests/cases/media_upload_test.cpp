// The presigned single upload against the fake cloud, and the storage figures its confirm
// reply carries into the settings.

#include "cases/api/media_upload.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "cases/api/confirm_response.hpp"
#include "cases/sync/sync_counts.hpp"
#include "cloud_fixture.hpp"
#include "settings/store.hpp"

namespace {

using cases::api::ConfirmResponse;
using cases::api::MediaUploadOutcome;
using K = MediaUploadOutcome::Kind;
using Reply = test_support::FakeCloud::Reply;

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Every test starts with no stored storage figures and a zeroed byte counter, so exact values
// asserted later can only come from its own uploads.
class MediaUpload : public cases_test::CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        settings::update([](settings::Settings& s) {
            s.storage_used_bytes.reset();
            s.storage_quota_bytes.reset();
        });
        // The counter is shared by the whole process. Without this reset, a check such as 7 bytes
        // sent would also include the uploads of earlier tests.
        cases::sync::sync_counts().media_upload_bytes_sent = 0;
    }

    // The ids are fixed, so tests can look the result up as media "m-1" under case "srv-7".
    // Repeated calls in one test upload the same client id again.
    MediaUploadOutcome upload(std::string_view content, std::optional<uint32_t> duration = std::nullopt) {
        cases::MediaMeta meta{.media_client_uuid = "m-1",
                              .case_client_uuid = "c-1",
                              .capture_client_uuid = "cap-1",
                              .kind = "screenshot",
                              .content_type = "image/png",
                              .duration_ms = duration};
        const auto b = bytes_of(content);
        return cases::api::upload_media_presigned({cloud_.base_url(), cases_test::kTestToken}, "srv-7", meta, b);
    }

    // Matches on the last path segment only, so the ids in the middle of the path don't matter.
    // The empty check comes first because back() on an empty vector is undefined.
    [[nodiscard]] std::vector<test_support::FakeCloud::Received> sent(std::string_view last_segment) const {
        std::vector<test_support::FakeCloud::Received> out;
        for (const auto& r : cloud_.requests()) {
            if (!r.segments.empty() && r.segments.back() == last_segment) out.push_back(r);
        }
        return out;
    }
    // Selects by method rather than by path, since a PUT path ends in an object key instead of a
    // fixed word.
    [[nodiscard]] std::vector<test_support::FakeCloud::Received> puts() const {
        std::vector<test_support::FakeCloud::Received> out;
        for (const auto& r : cloud_.requests()) {
            if (r.method == "PUT") out.push_back(r);
        }
        return out;
    }
    [[nodiscard]] std::filesystem::path settings_file() const { return config_dir() / "settings.json"; }
};

TEST_F(MediaUpload, AScreenshotGoesThroughThePresignedUrlAndIsConfirmed) {
    cloud_.set_quota(1000);
    EXPECT_EQ(upload("PNGDATA"), (MediaUploadOutcome{K::Uploaded, {}}));
    EXPECT_EQ(cloud_.media_bytes("m-1"), "PNGDATA");
    EXPECT_TRUE(cloud_.media().at("m-1").confirmed);

    const auto presign = sent("presign");
    ASSERT_EQ(presign.size(), 1u);
    // The path /cases/srv-7/media/presign splits into four segments, so index 1 is the case id.
    EXPECT_EQ(presign[0].segments[1], "srv-7");
    EXPECT_EQ(presign[0].authorization, std::string("Bearer ") + cases_test::kTestToken);
    // Compared as exact text, so key order and the lack of spaces are part of the check. The
    // case's client uuid "c-1" is in the metadata but must not appear here.
    EXPECT_EQ(presign[0].body,
              R"({"captureClientUuid":"cap-1","mediaClientUuid":"m-1","kind":"screenshot","contentType":"image/png"})");

    const auto put = puts();
    ASSERT_EQ(put.size(), 1u);
    EXPECT_EQ(put[0].authorization, "");  // the object store never sees the token
    EXPECT_EQ(put[0].content_type, "image/png");

    const auto confirm = sent("confirm");
    ASSERT_EQ(confirm.size(), 1u);
    // sizeBytes, the PUT's length and the checksum's input are the same bytes.
    EXPECT_EQ(confirm[0].body, R"({"sizeBytes":7,"checksum":")" + cases::api::sha256_hex(bytes_of("PNGDATA")) +
                                   R"(","durationMs":null})");
    EXPECT_EQ(cases::sync::sync_counts().media_upload_bytes_sent.load(), 7u);

    const auto s = settings::get();
    EXPECT_EQ(s.storage_used_bytes, 7u);
    EXPECT_EQ(s.storage_quota_bytes, 1000u);
    // settings::update in SetUp does not create this file by itself, so its presence shows that
    // the upload saved the new figures to disk.
    EXPECT_TRUE(std::filesystem::exists(settings_file()));
}

// Empty content must still go through the PUT and the confirm instead of being skipped, and a
// given duration appears as a bare number where an unset one is null.
TEST_F(MediaUpload, ZeroBytesAndADurationAreSentAsTheyAre) {
    EXPECT_EQ(upload("", 2500).kind, K::Uploaded);
    ASSERT_EQ(puts().size(), 1u);
    EXPECT_EQ(puts()[0].body, "");
    EXPECT_EQ(sent("confirm")[0].body,
              R"({"sizeBytes":0,"checksum":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855","durationMs":2500})");
}

TEST_F(MediaUpload, ALargeBodyIsStreamedWholeAndCounted) {
    std::string big(3 << 20, '\0');
    // The cast keeps the low 8 bits. Within a 4096-byte block the values repeat every 256 bytes,
    // and the i / 4096 term shifts each block by one: byte 0 is 0, byte 4096 is 1. A chunk
    // repeated or swapped with its neighbour therefore changes the content.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
    EXPECT_EQ(upload(big).kind, K::Uploaded);
    EXPECT_EQ(cloud_.media_bytes("m-1"), big);
    EXPECT_EQ(cases::sync::sync_counts().media_upload_bytes_sent.load(), big.size());
}

// Both 403 cases end as Transient, so the message has to tell the refused presign from the refused
// PUT. That is why the whole outcome is compared and not just its kind.
TEST_F(MediaUpload, EachStepFailsWithItsOwnOutcome) {
    struct Case {
        const char* name;
        const char* method;
        bool on_storage;  // the script targets the object store's key
        const char* path;
        Reply reply;
        MediaUploadOutcome want;
        // Expected number of PUTs: 0 when the presign fails, because no content may be sent after
        // that, and 1 when the failure comes at the PUT or later.
        size_t puts;
    };
    const std::vector<Case> cases = {
        {"presign refused", "POST", false, "/cases/srv-7/media/presign", {.status = 403}, {K::Transient, "presign auth 403"}, 0},
        {"presign quota", "POST", false, "/cases/srv-7/media/presign",
         {.status = 409, .body = R"({"error":"quota_exceeded"})"}, {K::QuotaExceeded, "presign quota_exceeded"}, 0},
        {"presign rate", "POST", false, "/cases/srv-7/media/presign", {.status = 429}, {K::RateLimited, "presign rate-limited"}, 0},
        {"store refuses the PUT", "PUT", true, "", {.status = 403}, {K::Transient, "storage PUT status 403"}, 1},
        {"confirm not found", "POST", false, "", {.status = 404, .body = R"({"error":"media_not_found"})"},
         {K::NotFound, "confirm media_not_found"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cloud for each case restarts the id numbering, so "med-1" holds in each round, and
        // the request list contains only this case's traffic.
        test_support::FakeCloud cloud;
        std::string path = c.path;
        // The fake numbers its ids in order: the first presign makes media "med-1" whose object is "obj-med-1".
        if (c.on_storage) path = "/storage/obj-med-1";
        else if (path.empty()) path = "/cases/srv-7/media/med-1/confirm";
        cloud.script(c.method, path, c.reply);
        cases::MediaMeta meta{.media_client_uuid = "m-1", .capture_client_uuid = "cap-1", .kind = "screenshot",
                              .content_type = "image/png"};
        const auto b = bytes_of("PNG");
        EXPECT_EQ(cases::api::upload_media_presigned({cloud.base_url(), "t"}, "srv-7", meta, b), c.want);
        size_t n = 0;
        // The comparison adds 1 for a PUT and 0 for anything else.
        for (const auto& r : cloud.requests()) n += r.method == "PUT";
        EXPECT_EQ(n, c.puts);
    }
}

// The three replies fail in different ways: the media id is missing, the text is not JSON, and a
// complete object is followed by stray characters.
TEST_F(MediaUpload, AnUnreadablePresignReplySendsNoPut) {
    for (const char* body : {R"({"url":"http://127.0.0.1:1/x"})", "not json", R"({"url":"u","mediaExternalId":"a"} x)"}) {
        SCOPED_TRACE(body);
        cloud_.script("POST", "/cases/srv-7/media/presign", {.body = body});
        const auto got = upload("PNG");
        EXPECT_EQ(got.kind, K::Transient);
        EXPECT_TRUE(got.message.starts_with("presign body: ")) << got.message;
    }
    // Requests accumulate over the loop, so one check at the end covers all three uploads.
    EXPECT_TRUE(puts().empty());
}

TEST_F(MediaUpload, AConfirmWithoutReadableFiguresStillCountsAsUploaded) {
    // 11 differs from the 3 bytes uploaded below, so an overwritten or cleared figure would be
    // noticed.
    settings::update([](settings::Settings& s) { s.storage_used_bytes = 11; });
    for (const char* body : {"", "oops", "{}"}) {
        SCOPED_TRACE(body);
        // All three replies are scripted on "med-1" before the first upload. They apply only if
        // each upload confirms under that id, and all three carry the same client id "m-1".
        cloud_.script("POST", "/cases/srv-7/media/med-1/confirm", {.body = body});
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(upload("PNG").kind, K::Uploaded);
    EXPECT_EQ(settings::get().storage_used_bytes, 11u);
    // With no figures to store, the upload must not save the settings either.
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

// Missing or null figures are accepted and left unset, unknown keys are skipped even when nested,
// and an array is read by position as used, then quota. Duplicate keys, negative, fractional or
// quoted numbers, trailing content and a one-element array are refused.
TEST(ConfirmResponse, ReadsTheFiguresAndRefusesWhatIsNotOne) {
    struct Case {
        const char* body;
        std::optional<ConfirmResponse> want;  // none: unreadable
    };
    const std::vector<Case> cases = {
        {R"({"storageUsedBytes":5,"storageQuotaBytes":null})", ConfirmResponse{5, std::nullopt}},
        {R"({"storageQuotaBytes":18446744073709551615,"other":[1,{"x":2}]})", ConfirmResponse{std::nullopt, UINT64_MAX}},
        {R"( {"storageUsedBytes":9,"storageQuotaBytes":4} )", ConfirmResponse{9, 4}},  // use above quota kept
        {"[3,null]", ConfirmResponse{3, std::nullopt}},
        {"{}", ConfirmResponse{}},
        {R"({"storageUsedBytes":1,"storageUsedBytes":2})", std::nullopt},
        {R"({"storageUsedBytes":-1})", std::nullopt},
        {R"({"storageUsedBytes":1.5})", std::nullopt},
        {R"({"storageUsedBytes":"1"})", std::nullopt},
        {R"({"storageUsedBytes":1} [])", std::nullopt},
        {"[1]", std::nullopt},
        {"7", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto got = ConfirmResponse::from_reply(c.body);
        if (c.want) {
            // Must be an ASSERT: the next line dereferences the result, which holds an error when
            // parsing failed.
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ(*got, *c.want);
        } else {
            EXPECT_FALSE(got);
        }
    }
}

}  // namespace
