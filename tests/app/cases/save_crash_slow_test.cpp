// Crash safety of saving a capture into a case: a process saving one capture after another is
// killed (SIGKILL) at random moments. At every stop the mirror names only media that exist on
// disk whole (meta file and sealed data that opens), and no pair of pictures is half there:
// the state is the one before a save or the one after it.
//
// The saving process is this test program itself, run with the child test selected.

#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "app/cases/save.hpp"
#include "cases/cloud_env.hpp"
#include "cases/config_folder.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/crypto/seal_stream.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/open.hpp"
#include "platform/process.hpp"
#include "support/crash_child_env.hpp"
#include "support/private_home.hpp"
#include "util/atomic_file.hpp"
#include "util/uuid.hpp"

namespace {

namespace crypto = cases::crypto;
namespace fs = std::filesystem;

constexpr const char* kKeyVariable = "QRV_CRASH_SAVE_KEY";

// Sealing and the mirror under the test's key; no account, so nothing is sent anywhere.
void install_env(const crypto::SecretKey& key) {
    cases::CloudEnv env = test_support::keyed_cloud_env(key);
    env.account = [] { return std::optional<cases::api::CloudAccount>(); };
    cases::set_cloud_env(std::move(env));
}

platform::CapturedImage noise(uint32_t w, uint32_t h, uint32_t seed) {
    platform::CapturedImage img;
    img.width = w;
    img.height = h;
    img.rgba.resize(size_t{w} * h * 4);
    std::mt19937 rng(seed);
    for (auto& b : img.rgba) b = static_cast<uint8_t>(rng());
    return img;
}

// The saving process: one capture with both pictures into a new case, again and again.
TEST(CaseSaveCrashChild, SaveAgainAndAgain) {
    const char* key = std::getenv(kKeyVariable);
    if (key == nullptr) GTEST_SKIP() << "runs only as the saving process of the crash test";
    install_env(test_support::key_from_hex(key));
    auto conn = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(conn);
    auto mirror = std::make_shared<cases::mirror::SharedMirror>();
    mirror->connection = std::move(*conn);
    app::SavedMediaChannels channels;
    for (uint32_t i = 0; i < 10'000; ++i) {
        app::CurrentCase c;
        c.case_uuid = util::new_uuid_v4();
        c.plate = "ABC1D23";
        elements::DrawingState drawing = elements::DrawingState::empty();
        app::SaveRequest r{.screenshot = noise(320, 180, i), .background = noise(320, 180, i + 1), .updated = true,
                           .first_vector_capture = true};
        app::PreparedSave p = app::prepare_save(c, drawing, std::move(r), {});
        p.job.senders = channels.senders;
        p.job.mirror = mirror;
        p.job.media = app::case_media_store();
        (void)app::screenshot_save_job(std::move(p.job));
        (void)channels.media_ids.try_recv();
        (void)channels.images.try_recv();
    }
}

// Every media item a stored case names is on disk whole; every published pair holds both.
void expect_consistent(const crypto::SecretKey& key, size_t& cases_seen) {
    install_env(key);
    const fs::path config = *cases::config_folder();
    const fs::path outbox = config / "cases-media-outbox";
    auto conn = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(conn);
    const auto details = cases::mirror::load_case_details_on(*conn, cases::mirror::CaseDetailFilter::All);
    cases_seen = details.size();
    for (const auto& d : details) {
        for (const auto& capture : d.captures) {
            ASSERT_EQ(capture.media.size(), 2u) << d.client_uuid;
            const fs::path pair = outbox / ("pair-" + capture.media[0].client_uuid + "." + capture.media[1].client_uuid);
            for (const auto& m : capture.media) {
                SCOPED_TRACE(m.client_uuid);
                ASSERT_TRUE(fs::exists(pair / (m.client_uuid + ".json")));
                EXPECT_TRUE(crypto::open_sealed_file(key, pair / (m.client_uuid + ".png"), [](crypto::ByteView) { return true; }));
            }
        }
    }
    std::error_code ec;
    for (fs::directory_iterator it(outbox, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("pair-")) continue;
        size_t items = 0;
        for (const auto& e : fs::directory_iterator(it->path())) items += e.path().extension() == ".json";
        EXPECT_EQ(items, 2u) << name;
    }
}

TEST(CaseSaveCrash, AKilledSaveLeavesTheOldStateOrTheNew) {
    test_support::PrivateHome home;
    crypto::SecretKey key;
    crypto::random_bytes(key.data(), key.size());
    install_env(key);

    platform::SpawnOptions opts;
    opts.argv = {platform::current_exe()->string(), "--gtest_filter=CaseSaveCrashChild.*"};
    opts.env_overrides = {{kKeyVariable, test_support::key_hex(key)}};
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> delay_ms(20, 400);
    size_t cases_seen = 0;
    for (int round = 0; round < 30; ++round) {
        auto child = platform::spawn(opts);
        ASSERT_TRUE(child) << child.error();
        // A loaded machine may start the child too slowly to save anything in the window:
        // while no case has been seen, each round lets it run longer.
        const int delay = delay_ms(rng) + (cases_seen == 0 ? round * 150 : 0);
        auto ended = platform::wait_for(*child, std::chrono::milliseconds(delay));
        ASSERT_TRUE(ended);
        if (!*ended) ::kill(child->pid(), SIGKILL);
        ASSERT_TRUE(platform::reap(*child));
        expect_consistent(key, cases_seen);
    }
    EXPECT_GT(cases_seen, 0u);
    RecordProperty("cases", static_cast<int>(cases_seen));
}

}  // namespace
