// The resumable download against the fake object store on 127.0.0.1: resuming with a range
// after a cut, servers that ignore or misanswer the range, expired URLs, final and retried
// statuses, the size cap, the time limit and cancellation.

#include "platform/resumable_download.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "support/deadline.hpp"
#include "support/fake_cloud.hpp"

namespace {

namespace rd = platform::resumable_download;
using Reply = test_support::FakeCloud::Reply;
using Kind = rd::DownloadError::Kind;

// Repeatable bytes from a linear congruential generator that wraps at 32 bits. The top byte is
// taken because the low bits repeat after short periods; a piece appended at the wrong offset then
// shows up as a mismatch.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// A reply head and what follows it, written to the connection as it stands.
std::string raw(std::string_view status_line, std::string_view headers, std::string_view body) {
    return fmt::format("HTTP/1.1 {}\r\nConnection: close\r\n{}\r\n{}", status_line, headers, body);
}

// Holds a fake store with a 1 MiB object and the options for downloading it. Replies scripted for
// kPath are used up in order, after which the store serves the real object; a test therefore
// scripts the faults and lets the last request succeed by itself.
class ResumableDownload : public ::testing::Test {
protected:
    static constexpr const char* kKey = "obj-1";
    static constexpr const char* kPath = "/storage/obj-1";

    void SetUp() override {
        file_ = pattern(1 << 20);
        url_ = cloud_.put_object(kKey, file_);
        // Back-offs of a few milliseconds keep the retrying tests fast; tests about waiting set
        // their own.
        options_.backoff_base = std::chrono::milliseconds(1);
        options_.backoff_max = std::chrono::milliseconds(4);
        // 64 MiB, far above the 1 MiB object, so the cap stays out of the way unless a test lowers
        // it.
        options_.max_bytes = 64 << 20;
    }

    // Clears the events of an earlier run but not provider_calls_, which adds up over a test. The
    // provider reads url_ when it is called, so a test can point it at another store first.
    auto run(const rd::CancelCheck& cancel = [] { return false; }) {
        events_.clear();
        return rd::download(
            options_,
            [this]() -> std::expected<std::string, std::string> {
                ++provider_calls_;
                return url_;
            },
            [this](const rd::DownloadEvent& e) { events_.push_back(e); }, cancel);
    }

    // The Range value of each storage request in order, with an empty string for a request that
    // asked for the whole file.
    [[nodiscard]] std::vector<std::string> storage_ranges() const {
        std::vector<std::string> out;
        for (const auto& r : cloud_.requests()) {
            if (r.segments.size() == 2 && r.segments[0] == "storage") out.push_back(r.range);
        }
        return out;
    }

    static std::string text(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

    // 200 announcing the whole file, cut after `n` bytes.
    [[nodiscard]] Reply cut_after(size_t n) const {
        // Content-Length gives the full size while the body stops at n, so the client can tell the
        // closed connection from a proper end.
        return {.raw = raw("200 OK", fmt::format("Content-Length: {}\r\n", file_.size()), std::string_view(file_).substr(0, n))};
    }

    test_support::FakeCloud cloud_;
    std::string file_;
    std::string url_;
    rd::DownloadOptions options_;
    std::vector<rd::DownloadEvent> events_;
    int provider_calls_ = 0;
};

TEST_F(ResumableDownload, ResumesWithRangeAfterTheConnectionDropsHalfway) {
    // 1048576 * 4 / 10 is 419430, so the second request must ask for bytes=419430-.
    const size_t cut = file_.size() * 4 / 10;
    cloud_.script("GET", kPath, cut_after(cut));
    auto got = run();
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(text(*got), file_);
    EXPECT_EQ(storage_ranges(), (std::vector<std::string>{"", fmt::format("bytes={}-", cut)}));
    // Progress events may surround the reconnect, so it is searched for anywhere; only the final
    // event has a fixed place.
    EXPECT_NE(std::find(events_.begin(), events_.end(), rd::DownloadEvent(rd::Reconnecting{2, 11})), events_.end());
    EXPECT_EQ(events_.back(), rd::DownloadEvent(rd::Progress{file_.size(), file_.size()}));
    // A dropped connection does not make the URL suspect: the retry uses the one already given.
    EXPECT_EQ(provider_calls_, 1);
}

// After a cut, the resumed request gets a reply that cannot be appended; the download starts
// again from the first byte and the result is the file once.
TEST_F(ResumableDownload, AReplyThatDoesNotContinueTheBytesHeldRestartsFromZero) {
    const size_t cut = 1000;
    const std::string whole_again = raw("200 OK", fmt::format("Content-Length: {}\r\n", file_.size()), file_);
    // The length is right for a body starting at byte 10, so the offset is the one thing wrong:
    // 1000 bytes are held and byte 1000 was asked for.
    const std::string wrong_offset =
        raw("206 Partial Content",
            fmt::format("Content-Range: bytes 10-{}/{}\r\nContent-Length: {}\r\n", file_.size() - 1, file_.size(),
                        file_.size() - 10),
            std::string_view(file_).substr(10));
    struct Case {
        const char* name;
        std::string second;
        std::vector<std::string> ranges;
    };
    // A 200 already carries the file from its first byte, so its body is used and two requests are
    // enough. The misplaced 206 is of no use, so a third request goes out without a range.
    const std::vector<Case> cases = {
        {"server ignores the range", whole_again, {"", "bytes=1000-"}},
        {"206 at the wrong offset", wrong_offset, {"", "bytes=1000-", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A store for each case keeps scripts and recorded requests apart; url_ has to follow it.
        test_support::FakeCloud cloud;
        url_ = cloud.put_object(kKey, file_);
        cloud.script("GET", kPath, cut_after(cut));
        cloud.script("GET", kPath, {.raw = c.second});
        auto got = run();
        ASSERT_TRUE(got) << got.error().message;
        EXPECT_EQ(text(*got), file_);
        std::vector<std::string> ranges;
        for (const auto& r : cloud.requests()) ranges.push_back(r.range);
        EXPECT_EQ(ranges, c.ranges);
    }
}

// A body shorter than announced is never a success: each attempt is cut and the attempts run out.
TEST_F(ResumableDownload, ABodyCutInEveryAttemptIsAnIncompleteDownload) {
    options_.max_retries = 2;
    // Two retries after the first attempt make three requests, so three cut replies are needed;
    // with fewer, the real object would be served and the download would succeed.
    cloud_.script("GET", kPath, cut_after(100), 3);
    auto got = run();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, Kind::Transfer);
    // It says 100 bytes, not 300: each retry is answered with a 200 from the first byte, which
    // replaces what was held instead of adding to it.
    EXPECT_TRUE(got.error().message.starts_with(fmt::format("incomplete download: got 100 of {} bytes (read failed: ", file_.size())))
        << got.error().message;
    EXPECT_EQ(storage_ranges().size(), 3u);
}

// Each status is the answer to the very first request, with no bytes held yet. In that position
// 403 and 416 are final, although both are handled differently once a transfer is under way.
TEST_F(ResumableDownload, ErrorStatusesAreFinalOrRetried) {
    struct Case {
        int status;
        bool retried;
    };
    for (const Case c : {Case{404, false}, Case{403, false}, Case{416, false}, Case{503, true}, Case{429, true}, Case{408, true}}) {
        SCOPED_TRACE(c.status);
        test_support::FakeCloud cloud;
        url_ = cloud.put_object(kKey, file_);
        cloud.script("GET", kPath, {.status = c.status, .body = "no"});
        auto got = run();
        if (c.retried) {
            ASSERT_TRUE(got) << got.error().message;
            EXPECT_EQ(text(*got), file_);
            // The scripted status and then the real object.
            EXPECT_EQ(cloud.request_count(), 2u);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().kind, Kind::HttpStatus);
            EXPECT_EQ(got.error().status, c.status);
            EXPECT_EQ(got.error().message, fmt::format("download failed: HTTP {}", c.status));
            EXPECT_EQ(cloud.request_count(), 1u);
        }
    }
}

TEST_F(ResumableDownload, AnUrlThatExpiresMidwayIsAskedForAgainAndTheTransferContinues) {
    const size_t cut = 5000;
    cloud_.script("GET", kPath, cut_after(cut));
    // Raw, as the fake's server would cut a scripted body to the asked range.
    cloud_.script("GET", kPath, {.raw = raw("403 Forbidden", "Content-Length: 7\r\n", "expired")});
    auto got = run();
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(text(*got), file_);
    // The 403 in mid-transfer led to a second call for a URL, unlike a cut connection, which keeps
    // the first one.
    EXPECT_EQ(provider_calls_, 2);
    const std::string resumed = fmt::format("bytes={}-", cut);
    // Both resumed requests ask from byte 5000, so the 7 bytes of the 403 body were not counted as
    // part of the file.
    EXPECT_EQ(storage_ranges(), (std::vector<std::string>{"", resumed, resumed}));
}

TEST_F(ResumableDownload, ARangedRequestAnswered416WithEveryByteHeldIsASuccess) {
    options_.expected_size = 10;
    // Announces 11 bytes but sends 10, so the call takes it for a cut and asks for the rest. The
    // 416 says nothing follows, and as the 10 bytes held match expected_size, they are the whole
    // file.
    cloud_.script("GET", kPath, {.raw = raw("200 OK", "Content-Length: 11\r\n", "0123456789")});
    cloud_.script("GET", kPath, {.raw = raw("416 Range Not Satisfiable", "Content-Length: 0\r\n", "")});
    auto got = run();
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(text(*got), "0123456789");
}

TEST_F(ResumableDownload, MoreThanTheSizeCapIsAnError) {
    options_.max_bytes = 10;
    // Eleven bytes against a cap of 10, with no Content-Length to give the size away: the cap has
    // to be applied to the bytes as they arrive.
    cloud_.script("GET", kPath, {.raw = raw("200 OK", "", "0123456789A")});
    auto got = run();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "download exceeds size cap (10 bytes)");
    EXPECT_EQ(got.error().kind, Kind::Transfer);
}

TEST_F(ResumableDownload, WithoutAnyTotalTheBodyIsAcceptedAtItsEnd) {
    // With no length in the head, HTTP/1.1 ends the body where the connection closes, so a close
    // is a normal end here and not a cut.
    cloud_.script("GET", kPath, {.raw = raw("200 OK", "", "whatever length")});
    auto got = run();
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(text(*got), "whatever length");
}

TEST_F(ResumableDownload, CancellingDuringALongBackoffEndsTheCallPromptly) {
    // The wait is far longer than the 5 seconds allowed below, so the test passes only if
    // cancelling interrupts the back-off itself.
    options_.backoff_base = std::chrono::seconds(15);
    options_.backoff_max = std::chrono::seconds(15);
    cloud_.script("GET", kPath, {.status = 503});
    // Atomic because the canceller thread sets it while the download reads it. It is declared
    // before the jthread, which joins on destruction, so it outlives that thread.
    std::atomic<bool> stop{false};
    // Cancelled once the 503 has come: the call is then waiting out its back-off.
    std::jthread canceller([&] {
        (void)test_support::wait_until([&] { return cloud_.request_count() > 0; });
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    auto got = run([&] { return stop.load(); });
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, Kind::Cancelled);
    EXPECT_EQ(got.error().message, "cancelled");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(ResumableDownload, TheOverallLimitCountsTheWaits) {
    // Shorter than the 100 ms back-off: the 503 arrives in time and the wait alone uses up the
    // limit. If waits were not counted, the next attempt would get the real object and succeed.
    options_.overall_limit = std::chrono::milliseconds(50);
    options_.backoff_base = std::chrono::milliseconds(100);
    options_.backoff_max = std::chrono::milliseconds(100);
    cloud_.script("GET", kPath, {.status = 503});
    auto got = run();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "download exceeded the overall time limit");
}

TEST_F(ResumableDownload, AProviderWithoutUrlEndsTheCallAtOnce) {
    // Calls download directly because the provider in run() always has a URL to give.
    auto got = rd::download(
        options_, []() -> std::expected<std::string, std::string> { return std::unexpected("no token"); },
        [](const rd::DownloadEvent&) {}, [] { return false; });
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, Kind::UrlUnavailable);
    EXPECT_EQ(got.error().message, "no token");
    // The provider's error text is passed on as the message, and no request reaches the store.
    EXPECT_EQ(cloud_.request_count(), 0u);
}

}  // namespace
