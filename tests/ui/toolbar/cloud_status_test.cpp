// The save button's cloud status: what the sync counts mean, the tooltip lines, and the shapes
// painted over the button (pie, spinner, badge and their colours).

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "ui/toolbar/cloud_status.hpp"
#include "ui/toolbar/groups.hpp"

namespace ui::toolbar {
namespace {

using Kind = OverlayShape::Kind;
using cases::sync::SyncCountsSnapshot;
using interaction::PointF;
using interaction::RectF;

// The clock in milliseconds handed to every cloud_status call, so failure ages are exact and no
// result depends on the real time.
constexpr uint64_t kNow = 1'700'000'000'000;
// The centre is ((100 + 138) / 2, (10 + 46) / 2) = (119, 28), and R is half of the longer side.
// The positions expected in the pie and spinner tests are built from these numbers.
const RectF kButton{{100, 10}, {138, 46}};  // 38 × 36: R = 19

// An age of 0 means that no failure was ever recorded: the field keeps its default. A failure at
// exactly kNow can therefore not be expressed through this helper.
SyncCountsSnapshot pending(uint32_t n, uint64_t failure_ms_ago = 0) {
    SyncCountsSnapshot s;
    s.pending_changes = n;
    if (failure_ms_ago != 0) s.last_network_failure_ms = kNow - failure_ms_ago;
    return s;
}

// The expected tooltips are English, so the locale is pinned before each test. The settings
// outlive a single test, so the storage counts are cleared after each one; otherwise a leftover
// count could make a later storage check start from the wrong state.
class CloudStatusTest : public ::testing::Test {
protected:
    void SetUp() override { i18n::messages::set_locale("en"); }
    void TearDown() override {
        settings::update([](settings::Settings& s) {
            s.storage_used_bytes.reset();
            s.storage_quota_bytes.reset();
        });
    }
};

// Progress is bytes sent over bytes total, held at 1: here 5000 / 1000 would give 5. The two
// counters can belong to different uploads for a moment, so the cap is needed to keep the pie
// within one turn.
TEST_F(CloudStatusTest, CountsBecomeTheStatus) {
    SyncCountsSnapshot busy;
    busy.media_drain_running = true;
    busy.media_upload_bytes_total = 1000;
    busy.media_upload_bytes_sent = 5000;  // sent of one upload, total of the next
    busy.pending_changes = 4;
    const CloudStatus b = cloud_status(busy, kNow);
    EXPECT_TRUE(b.busy);
    EXPECT_EQ(b.progress, 1.0f);
    EXPECT_EQ(b.pending, 0u);  // not counted while busy

    // A job in flight is enough to be busy even when the drain flag is unset. With no byte total
    // there is nothing to divide by, and progress stays 0.
    SyncCountsSnapshot jobs;
    jobs.media_jobs_in_flight = 1;
    EXPECT_TRUE(cloud_status(jobs, kNow).busy);
    EXPECT_EQ(cloud_status(jobs, kNow).progress, 0.0f);

    // A failure keeps the status offline for two minutes, with the end excluded: an age of 119,999
    // ms is still offline and 120,000 ms is not. Without a recorded failure, pending changes alone
    // do not mean offline.
    EXPECT_TRUE(cloud_status(pending(3, 30'000), kNow).offline);
    EXPECT_TRUE(cloud_status(pending(3, 119'999), kNow).offline);
    EXPECT_FALSE(cloud_status(pending(3, 120'000), kNow).offline);
    EXPECT_FALSE(cloud_status(pending(3, 180'000), kNow).offline);
    EXPECT_FALSE(cloud_status(pending(3), kNow).offline);
    // A failure time ahead of the clock counts as just now.
    SyncCountsSnapshot ahead = pending(3);
    // The times are unsigned, so a plain kNow - failure would wrap to an enormous age here and the
    // status would wrongly read as online.
    ahead.last_network_failure_ms = kNow + 5'000;
    EXPECT_TRUE(cloud_status(ahead, kNow).offline);
    // Work that cannot leave for want of an account shows in the offline look.
    SyncCountsSnapshot no_account = pending(3);
    // No failure time is set in these counts, so the offline result below comes from the missing
    // account alone.
    no_account.no_account = true;
    EXPECT_TRUE(cloud_status(no_account, kNow).no_account);
    EXPECT_TRUE(cloud_status(no_account, kNow).offline);
}

// Lines are joined by newlines in a fixed order: the action, then the storage text if there is
// one, then what the sync state has to say. An idle status adds no line, so the tooltip is then
// the action alone.
TEST_F(CloudStatusTest, TooltipNamesTheActionStorageAndPendingChanges) {
    const CloudStatus idle = cloud_status({}, kNow);
    EXPECT_EQ(save_case_tooltip(false, std::nullopt, idle), "Save diagnostic");
    EXPECT_EQ(save_case_tooltip(true, std::nullopt, idle), "Save a new capture to the current diagnostic");

    const CloudStatus offline = cloud_status(pending(3, 30'000), kNow);
    EXPECT_EQ(save_case_tooltip(false, std::string("1 GB of 5 GB"), offline),
              "Save diagnostic\nCloud storage: 1 GB of 5 GB\n"
              "Offline: 3 change(s) will sync when a connection returns.");
    // No failure is recorded, so the same kind of queue reads as syncing. The tooltip gives the
    // full 12, whereas the badge would shorten it to "9+".
    const CloudStatus syncing = cloud_status(pending(12), kNow);
    EXPECT_EQ(save_case_tooltip(false, std::nullopt, syncing), "Save diagnostic\nSyncing: 12 change(s) still to send.");
    // Refused edits are counted apart from pending changes, so they get their line even with an
    // empty queue.
    SyncCountsSnapshot refused;
    refused.rejected_edits = 2;
    EXPECT_EQ(save_case_tooltip(false, std::nullopt, cloud_status(refused, kNow)),
              "Save diagnostic\n2 edit(s) refused by the cloud were kept on this computer.");

    // Without an account the queue is not presented as offline or syncing: nothing can leave.
    SyncCountsSnapshot no_account = pending(4, 30'000);
    // The 30-second-old failure would give the offline line by itself; the missing account takes
    // precedence over it.
    no_account.no_account = true;
    EXPECT_EQ(save_case_tooltip(false, std::nullopt, cloud_status(no_account, kNow)),
              "Save diagnostic\n"
              "No cloud account is set up: diagnostics stay on this computer and nothing is sent to the cloud.\n"
              "4 change(s) wait on this computer until a cloud account is set up.");
    // With an empty queue only the line about waiting changes goes; the account notice stays.
    no_account.pending_changes = 0;
    EXPECT_EQ(save_case_tooltip(false, std::nullopt, cloud_status(no_account, kNow)),
              "Save diagnostic\n"
              "No cloud account is set up: diagnostics stay on this computer and nothing is sent to the cloud.");
}

// The updates build on each other, so their order matters: used bytes alone, then a quota of 0,
// then a real quota. A zero quota counts as no quota. A gigabyte is 2^30 bytes here, so 5ull << 30
// reads "5 GB".
TEST_F(CloudStatusTest, StorageLineNeedsBothCountsAndAQuota) {
    EXPECT_FALSE(storage_usage_text());
    settings::update([](settings::Settings& s) { s.storage_used_bytes = 1ull << 30; });
    EXPECT_FALSE(storage_usage_text());
    settings::update([](settings::Settings& s) { s.storage_quota_bytes = 0; });
    EXPECT_FALSE(storage_usage_text());
    settings::update([](settings::Settings& s) { s.storage_quota_bytes = 5ull << 30; });
    EXPECT_EQ(storage_usage_text(), "1 GB of 5 GB");
}

TEST_F(CloudStatusTest, NothingPendingNothingPainted) {
    EXPECT_TRUE(cloud_overlay(kButton, cloud_status({}, kNow), 0.0).empty());
}

TEST_F(CloudStatusTest, BadgeReadsTheCountAndTurnsAmberOffline) {
    EXPECT_EQ(badge_text(1), "1");
    EXPECT_EQ(badge_text(9), "9");
    EXPECT_EQ(badge_text(10), "9+");
    EXPECT_EQ(badge_text(12), "9+");

    // A failure is recorded, but at 180 s it is past the two-minute limit, so the badge keeps its
    // blue colours. The shapes come in painting order: disc, ring, then the text on top.
    const auto online = cloud_overlay(kButton, cloud_status(pending(3, 180'000), kNow), 0.0);
    ASSERT_EQ(online.size(), 3u);  // no shade
    EXPECT_EQ(online[0].kind, Kind::Disc);
    EXPECT_EQ(online[0].centre, (PointF{135, 16}));  // right - 3, top + 6
    EXPECT_EQ(online[0].radius, 7.5f);
    EXPECT_EQ(online[0].colour, (util::Rgba8{70, 130, 200, 255}));
    EXPECT_EQ(online[1].kind, Kind::Ring);
    EXPECT_EQ(online[1].colour, (util::Rgba8{12, 22, 34, 255}));
    EXPECT_EQ(online[2].text, "3");
    EXPECT_EQ(online[2].colour, (util::Rgba8{240, 246, 252, 255}));
    EXPECT_EQ(online[2].font_size, 9.0f);

    // The offline shade is painted first, so the badge's disc, ring and text move from indices 0–2
    // to 1–3.
    const auto offline = cloud_overlay(kButton, cloud_status(pending(12, 30'000), kNow), 0.0);
    ASSERT_EQ(offline.size(), 4u);
    EXPECT_EQ(offline[0].kind, Kind::Disc);  // the dark shade over the whole button
    EXPECT_EQ(offline[0].radius, 19.0f);
    EXPECT_EQ(offline[0].colour, (util::Rgba8{15, 18, 22, 110}));
    EXPECT_EQ(offline[1].colour, (util::Rgba8{210, 150, 40, 255}));
    EXPECT_EQ(offline[2].colour, (util::Rgba8{30, 24, 12, 255}));
    EXPECT_EQ(offline[3].text, "9+");
    EXPECT_EQ(offline[3].colour, (util::Rgba8{20, 16, 8, 255}));
}

TEST_F(CloudStatusTest, QuarterUploadIsAPieFromTwelveToThreeOClock) {
    SyncCountsSnapshot s;
    s.media_drain_running = true;
    s.media_upload_bytes_total = 1000;
    s.media_upload_bytes_sent = 250;
    s.pending_changes = 3;
    const auto shapes = cloud_overlay(kButton, cloud_status(s, kNow), 0.0);
    ASSERT_EQ(shapes.size(), 3u);  // shade, pie, ring; no badge while busy
    EXPECT_EQ(shapes[0].colour, (util::Rgba8{15, 18, 22, 90}));
    const OverlayShape& pie = shapes[1];
    EXPECT_EQ(pie.kind, Kind::Polygon);
    EXPECT_EQ(pie.colour, (util::Rgba8{120, 180, 235, 150}));
    ASSERT_EQ(pie.points.size(), 1u + 17u);  // the centre and n + 1 points, n = 16
    const PointF c{119, 28};
    EXPECT_EQ(pie.points[0], c);
    EXPECT_NEAR(pie.points[1].x, c.x, 1e-4);
    EXPECT_NEAR(pie.points[1].y, c.y - 19.0f, 1e-4);  // 12 o'clock
    EXPECT_NEAR(pie.points[17].x, c.x + 19.0f, 1e-4);  // 3 o'clock
    EXPECT_NEAR(pie.points[17].y, c.y, 1e-4);
    EXPECT_EQ(shapes[2].kind, Kind::Ring);
    EXPECT_EQ(shapes[2].width, 1.5f);
    EXPECT_EQ(shapes[2].colour, (util::Rgba8{200, 222, 245, 200}));

    // A sliver still has one segment; a whole upload 64.
    s.media_upload_bytes_sent = 1;
    // 1 / 1000 of 64 segments is 0.064, which is raised to one segment: the centre and two arc
    // points. A full upload has 64 + 2 = 66 points.
    EXPECT_EQ(cloud_overlay(kButton, cloud_status(s, kNow), 0.0)[1].points.size(), 3u);
    s.media_upload_bytes_sent = 1000;
    EXPECT_EQ(cloud_overlay(kButton, cloud_status(s, kNow), 0.0)[1].points.size(), 66u);
}

// Busy without a byte total has no fraction to show, so an open arc takes the pie's place at index
// 1, between the shade and the ring. It depends only on the time passed in, which lets the test
// pick two moments.
TEST_F(CloudStatusTest, SpinnerTurnsWithTimeBeforeTheFirstByteCount) {
    SyncCountsSnapshot s;
    s.media_drain_running = true;
    const auto at0 = cloud_overlay(kButton, cloud_status(s, kNow), 0.0);
    ASSERT_EQ(at0.size(), 3u);
    const OverlayShape& spin = at0[1];
    EXPECT_EQ(spin.kind, Kind::Polyline);
    EXPECT_EQ(spin.width, 2.5f);
    EXPECT_EQ(spin.colour, (util::Rgba8{140, 190, 240, 210}));
    ASSERT_EQ(spin.points.size(), 25u);
    // The arc runs inside the button's edge, at 0.78 × 19 = 14.82 points from the centre.
    const float r = 0.78f * 19.0f;
    EXPECT_NEAR(spin.points[0].x, 119 + r, 1e-4);  // angle 0 at time 0
    const double end = 0.7 * std::numbers::pi;     // 126° after 24 steps
    EXPECT_NEAR(spin.points[24].x, 119 + r * std::cos(end), 1e-3);
    EXPECT_NEAR(spin.points[24].y, 28 + r * std::sin(end), 1e-3);
    const auto later = cloud_overlay(kButton, cloud_status(s, kNow), 0.5);
    // Half a second moves the start of the arc by 1.6 radians, so it turns at 3.2 radians per
    // second, a full turn in just under two seconds.
    EXPECT_NEAR(later[1].points[0].x, 119 + r * std::cos(1.6), 1e-3);
}

}  // namespace
}  // namespace ui::toolbar
