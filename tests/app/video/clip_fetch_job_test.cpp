// The clip fetch moves a clip far larger than one sealed chunk from wherever it is (the cloud,
// the media cache, the media outbox) into a playable file a chunk at a time: the process never
// holds the whole clip.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "app/video/clip_fetch_job.hpp"
#include "cases/cloud_fixture.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "recording/temp_video_files.hpp"
#include "support/peak_memory.hpp"

namespace fs = std::filesystem;

namespace {

constexpr size_t kClipBytes = 48u << 20;

// The clip's byte at `i`: differs along the clip, so a piece out of place shows.
uint8_t clip_byte(uint64_t i) { return static_cast<uint8_t>((i * 2654435761u + (i >> 20)) % 251); }

// The clip handed out a piece at a time.
cases::crypto::PlainSource clip_source() {
    auto at = std::make_shared<uint64_t>(0);
    return [at](std::span<uint8_t> buf) -> util::Result<size_t> {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), kClipBytes - *at));
        for (size_t k = 0; k < n; ++k) buf[k] = clip_byte(*at + k);
        *at += n;
        return n;
    };
}

// Whether `path` holds the clip, read a piece at a time.
testing::AssertionResult holds_the_clip(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buf(1 << 20);
    uint64_t at = 0;
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
        for (std::streamsize k = 0; k < in.gcount(); ++k, ++at) {
            if (static_cast<uint8_t>(buf[static_cast<size_t>(k)]) != clip_byte(at)) {
                return testing::AssertionFailure() << "byte " << at << " differs";
            }
        }
    }
    if (at != kClipBytes) return testing::AssertionFailure() << at << " bytes, not " << kClipBytes;
    return testing::AssertionSuccess();
}

cases::MediaMeta clip_meta(const std::string& id) {
    return {id, "case-1", "vcap-1", "video_clip", "video/mp4", 2000};
}

using ClipFetch = cases_test::CloudTest;

TEST_F(ClipFetch, ALargeClipGoesIntoAFileWithoutBeingHeldWhole) {
    struct Case {
        const char* name;
        std::function<void(const std::string& id)> place;
        std::optional<std::string> server_id;
    };
    const Case table[] = {
        {"the cloud",
         [&](const std::string& id) {
             std::string bytes(kClipBytes, '\0');
             for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(clip_byte(i));
             cloud_.put_media("srv-1", id, bytes);
         },
         "srv-1"},
        {"the media cache",
         [](const std::string& id) { ASSERT_TRUE(cases::media_cache::insert_from(clip_meta(id), clip_source())); },
         std::nullopt},
        {"the media outbox",
         [](const std::string& id) {
             ASSERT_TRUE(cases::media_outbox::stage_from(*cases::media_outbox::dir(), clip_meta(id), clip_source()));
         },
         std::nullopt},
    };
    int n = 0;
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const std::string id = "clip-" + std::to_string(++n);
        c.place(id);
        ASSERT_TRUE(test_support::reset_peak_memory());
        const auto before = test_support::peak_memory();
        ASSERT_TRUE(before);

        auto clip = app::clip_fetch_job({"case-1", c.server_id, id, 2000});
        const auto after = test_support::peak_memory();
        ASSERT_TRUE(clip) << clip.error();
        EXPECT_LT(test_support::peak_growth(*before, *after), test_support::growth_bound(uint64_t{24} << 20))
            << "peak grew from " << *before << " to " << *after;
        EXPECT_TRUE(holds_the_clip(clip->path));
        EXPECT_EQ(clip->frames, 60u);  // 2 s at 30 frames a second: the bytes are no MP4
        if (c.server_id) {
            EXPECT_TRUE(cases::media_cache::is_cached(id));
        }
        EXPECT_TRUE(recording::take_temp_video_file(clip->path));
        fs::remove(clip->path);
    }
}

// A clip held under its media id for another case is never played for this one: it reads as not
// on this computer, and once the server knows the case, its own clip is downloaded; the first
// case's clip stays as it was.
TEST_F(ClipFetch, AClipOfAnotherCaseIsNeverPlayed) {
    const struct {
        const char* name;
        std::function<void(const cases::MediaMeta&, const std::vector<uint8_t>& bytes)> place;
    } table[] = {
        {"the media cache",
         [](const cases::MediaMeta& m, const std::vector<uint8_t>& bytes) {
             ASSERT_TRUE(cases::media_cache::insert(m, bytes));
         }},
        {"the media outbox",
         [](const cases::MediaMeta& m, const std::vector<uint8_t>& bytes) {
             ASSERT_TRUE(cases::media_outbox::stage(*cases::media_outbox::dir(), m, bytes));
         }},
    };
    auto played = [](const util::Result<app::LoadedClip>& clip) -> std::string {
        if (!clip) return "failed: " + clip.error();
        std::ifstream in(clip->path, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        (void)recording::take_temp_video_file(clip->path);
        fs::remove(clip->path);
        return bytes;
    };
    int n = 0;
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        const std::string id = "shared-clip-" + std::to_string(++n);
        const std::string first = "clip of case 1";
        c.place(clip_meta(id), {first.begin(), first.end()});
        EXPECT_EQ(played(app::clip_fetch_job({"case-2", std::nullopt, id, 2000})),
                  "failed: media not local and case not delivered yet");
        cloud_.put_media("srv-2", id, "clip of case 2");
        EXPECT_EQ(played(app::clip_fetch_job({"case-2", "srv-2", id, 2000})), "clip of case 2");
        EXPECT_EQ(played(app::clip_fetch_job({"case-1", std::nullopt, id, 2000})), "clip of case 1");
    }
}

}  // namespace
