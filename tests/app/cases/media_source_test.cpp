// The open case's backdrop and capture pictures come from the case media source: a case restored
// after another one that used the same media id must not show the first case's picture.

#include <gtest/gtest.h>

#include "app/cases/media_source.hpp"
#include "cases/cloud_fixture.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "util/uuid.hpp"

namespace app {
namespace {

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

using CaseMediaSource = cases_test::CloudTest;

TEST_F(CaseMediaSource, ALaterCaseNeverShowsTheFirstCasesPicture) {
    const auto media = case_media_source(case_media_store());
    for (const bool cached : {true, false}) {
        SCOPED_TRACE(cached ? "in the media cache" : "in the media outbox");
        const std::string id = util::new_uuid_v4();
        const cases::MediaMeta first{id, "case-a", "cap-a", "background", "image/png", std::nullopt};
        if (cached) ASSERT_TRUE(cases::media_cache::insert(first, bytes_of("picture of A")));
        else ASSERT_TRUE(cases::media_outbox::stage(*cases::media_outbox::dir(), first, bytes_of("picture of A")));

        EXPECT_EQ(media->load_media_bytes(id, std::string("case-a"), std::nullopt, "background"), bytes_of("picture of A"));
        auto later = media->load_media_bytes(id, std::string("case-b"), std::nullopt, "background");
        EXPECT_FALSE(later) << "the later case shows the first case's picture";
    }
}

}  // namespace
}  // namespace app
