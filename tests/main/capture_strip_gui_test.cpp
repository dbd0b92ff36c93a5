// The capture strip on a real window of a private X server, against the fake cloud: a delivered
// case with 30 captures (ten only in the cloud, nineteen on this computer in the media cache or
// the media outbox, one whose bytes are no picture) fills its strip with thumbnails loaded by a
// worker while the frames go on and the strip is scrolled through; clicking a capture makes its background the canvas backdrop;
// the delete glyph removes a capture here and queues its deletion in the cloud.
//
// With QRV_STRIP_SCREENSHOTS set to a folder, the window is saved there at each stage.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <set>
#include <filesystem>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "cases/crypto/data_key.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "i18n/messages.hpp"
#include "main/window_host.hpp"
#include "platform/process.hpp"
#include "settings/store.hpp"
#include "support/app_driver.hpp"
#include "support/deadline.hpp"
#include "support/drawn_text.hpp"
#include "support/env_guard.hpp"
#include "support/fake_cloud.hpp"
#include "support/private_display.hpp"
#include "support/private_home.hpp"
#include "util/image_encode.hpp"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace {

namespace fs = std::filesystem;

constexpr int kCaptures = 30;
constexpr int kCloudOnly = 10;
constexpr int kUndecodable = 29;

std::string shot(int i) { return "shot-" + std::to_string(i); }
std::string bg(int i) { return "bg-" + std::to_string(i); }

// A trace picture told apart by its colour band.
std::string picture(int i, bool background) {
    resources::RgbaImage img = test_support::scope_picture(480, 270);
    const uint8_t r = static_cast<uint8_t>(40 + (i * 67) % 200), g = static_cast<uint8_t>(40 + (i * 31) % 200);
    for (uint32_t y = 0; y < (background ? 20u : 60u); ++y) {
        for (uint32_t x = 0; x < img.width; ++x) {
            uint8_t* p = &img.pixels[(size_t{y} * img.width + x) * 4];
            p[0] = r, p[1] = g, p[2] = 200, p[3] = 255;
        }
    }
    auto png = util::encode_png(img.pixels, img.width, img.height);
    EXPECT_TRUE(png);
    return std::string(png->begin(), png->end());
}

std::span<const uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

void click_at(GLFWwindow* w, float x, float y) {
    int wx = 0, wy = 0;
    glfwGetWindowPos(w, &wx, &wy);
    platform::SpawnOptions o;
    o.argv = {"xdotool", "windowfocus", "--sync", std::to_string(glfwGetX11Window(w)), "mousemove",
              std::to_string(wx + static_cast<int>(x)), std::to_string(wy + static_cast<int>(y)), "click", "1"};
    auto started = platform::spawn(o);
    ASSERT_TRUE(started) << started.error();
    (void)platform::wait_for(*started, test_support::kPatience);
}

// The middle of the `nth` picture drawn from the part `uv0`..`uv1` of texture `id` in the
// strip's windows, in this frame.
std::optional<ImVec2> drawn_at(ImTextureID id, int nth = 0, ImVec2 uv0 = {0.0f, 0.0f}, ImVec2 uv1 = {1.0f, 1.0f}) {
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!std::string(w->Name).starts_with("capture_strip_overlay") || !w->WasActive) continue;
        for (const ImRect& r : test_support::drawn_images(*w->DrawList, id, uv0, uv1)) {
            if (nth-- == 0) return r.GetCenter();
        }
    }
    return std::nullopt;
}

// Scrolls the strip's body to `y` (clamped to its range); without it, most of a page further
// down, and back to the top from the end.
void scroll_strip(std::optional<float> y = std::nullopt) {
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!std::string(w->Name).starts_with("capture_strip_overlay/strip_body")) continue;
        const bool at_end = w->Scroll.y >= w->ScrollMax.y;
        w->ScrollTarget.y = y ? *y : at_end ? 0.0f : w->Scroll.y + w->Size.y * 0.8f;
        w->ScrollTargetCenterRatio.y = 0.0f;
    }
}

class CaptureStripOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::use_private_display()) GTEST_SKIP() << "no Xvfb";
        before_ = settings::get();
        settings::update([&](settings::Settings& s) {
            s.case_storage_mode = settings::CaseStorageMode::CloudSync;
            s.ask_language_on_start = false;
            s.strip_collapsed = false;
        });
        env_.set("QUORVALEN_API_BASE", cloud_.base_url());
        env_.set("QUORVALEN_ACCESS_TOKEN", "tok-e2e");
        i18n::messages::set_locale("en");
    }
    void TearDown() override {
        if (before_) settings::update([&](settings::Settings& s) { s = *before_; });
        cases::media_cache::reset_index_for_tests();
    }

    // The case's media where each belongs. The data key comes first: a key created after case
    // data was written looks like a lost key, and the program would raise its key-reset notice
    // over the window (the application loads the key on a worker, which a loaded machine may
    // run only after this).
    void store_media(app::App& a) {
        ASSERT_NE(cases::crypto::data_key().state, cases::crypto::DataKeyState::Unavailable);
        cases::sync::mark_case_delivered("case-1", "ext-1");
        const auto outbox = cases::media_outbox::dir();
        ASSERT_TRUE(outbox);
        app::CurrentCase c;
        c.case_uuid = "case-1";
        c.plate = "ABC1D23";
        for (int i = 0; i < kCaptures; ++i) {
            const std::string s = i == kUndecodable ? std::string("this is no picture") : picture(i, false);
            const std::string b = picture(i, true);
            if (i < kCloudOnly) {
                cloud_.put_media("ext-1", shot(i), s);
                cloud_.put_media("ext-1", bg(i), b);
            } else {
                for (const auto& [id, kind, data] : {std::tuple{shot(i), "screenshot", s}, std::tuple{bg(i), "background", b}}) {
                    const cases::MediaMeta meta{id, "case-1", "cap-" + std::to_string(i), kind, "image/png", std::nullopt};
                    if (i % 2 == 0) {
                        ASSERT_TRUE(cases::media_cache::insert(meta, bytes_of(data)));
                    } else {
                        ASSERT_TRUE(cases::media_outbox::stage(*outbox, meta, bytes_of(data)));
                    }
                }
            }
            c.captures.push_back({"cap-" + std::to_string(i), shot(i), bg(i), std::nullopt});
        }
        a.case_state.current_case = std::move(c);
    }

    test_support::PrivateHome home_;
    test_support::EnvGuard env_;
    test_support::FakeCloud cloud_;
    std::optional<settings::Settings> before_;
};

TEST_F(CaptureStripOnX, ThirtyCapturesFillTheStripOneChosenAsBackdropOneDeleted) {
    enum class Stage { Loading, Choose, Backdrop, Delete, Deleted, Bottom, Done } stage = Stage::Loading;
    int stage_frames = 0;
    // A backdrop that must come from the cloud may wait out a pause of the program's retries.
    test_support::Deadline stage_time{2 * test_support::kPatience};
    std::string backdrop_wait;
    const char* shots = std::getenv("QRV_STRIP_SCREENSHOTS");
    auto save = [&](GLFWwindow* w, const char* name) {
        if (shots != nullptr) test_support::save_screenshot(w, (fs::path(shots) / name).c_str());
    };
    struct Seen {
        size_t thumbnails = 0;
        bool undecodable_marked = false;
        std::optional<std::string> backdrop_shown;
        size_t captures_after_delete = 0;
        std::string status_after_delete;
        bool shot_1_local_after = true;
    } seen;

    const auto prepare = [&](app::App& a) {
        a.startup.splash_active = false;
        a.startup.language_prompt.open = false;
        store_media(a);
    };
    const auto script = [&](app::App& a, app::FrameContext& f, int) {
        ++stage_frames;
        auto next = [&](Stage s) {
            stage = s;
            stage_frames = 0;
            stage_time.restart();
        };
        const auto& strip = a.capture.strip;
        switch (stage) {
            case Stage::Loading:
                seen.thumbnails = strip.thumbnails.size();
                seen.undecodable_marked = strip.undecodable.contains(shot(kUndecodable));
                if (seen.thumbnails < kCaptures - 1 || !seen.undecodable_marked) {
                    if (stage_time.passed()) f.close();
                    // Only the tiles on screen load: once they have, the strip scrolls on.
                    if (!strip.loader.busy() && stage_frames % 30 == 0) scroll_strip();
                    return;
                }
                scroll_strip(0.0f);
                save(f.window(), "strip-loaded.png");
                next(Stage::Choose);
                return;
            case Stage::Choose: {
                if (stage_frames < 5) return;
                const auto at = drawn_at(strip.thumbnails.at(shot(0)).imgui_id());
                ASSERT_TRUE(at);
                click_at(f.window(), at->x, at->y);
                next(Stage::Backdrop);
                return;
            }
            case Stage::Backdrop:
                if (a.panel.background.shown() != bg(0)) {
                    // A picture that must come from the cloud waits for the case's server id;
                    // its fetch is retried after pauses of up to 30 s.
                    backdrop_wait = std::string("wanted ") + a.panel.background.requested().value_or("none") +
                                    (a.panel.background.loading() ? ", loading" : "") +
                                    (a.panel.background.load_failed() ? ", failed" : "");
                    if (stage_time.passed()) f.close();
                    return;
                }
                seen.backdrop_shown = a.panel.background.shown();
                if (stage_frames < 10) return;
                save(f.window(), "strip-backdrop.png");
                next(Stage::Delete);
                return;
            case Stage::Delete: {
                const auto* trash = a.toolbar.context.icons.find("trash.svg") != a.toolbar.context.icons.end()
                                        ? &a.toolbar.context.icons.find("trash.svg")->second
                                        : nullptr;
                ASSERT_TRUE(trash);
                const auto at = drawn_at(trash->texture.imgui_id(), 1, trash->uv0, trash->uv1);  // under the second capture
                ASSERT_TRUE(at);
                click_at(f.window(), at->x, at->y);
                next(Stage::Deleted);
                return;
            }
            case Stage::Deleted:
                if (a.case_state.current_case->captures.size() == kCaptures || !a.capture.strip_deletes.empty()) {
                    if (stage_time.passed()) f.close();
                    return;
                }
                seen.captures_after_delete = a.case_state.current_case->captures.size();
                seen.status_after_delete = a.canvas.status_hint;
                seen.shot_1_local_after =
                    cases::media_cache::is_cached(shot(1)) || cases::media_outbox::find_pending_media(shot(1));
                if (stage_frames < 10) return;
                save(f.window(), "strip-deleted.png");
                // The end of the strip, where the capture whose bytes are no picture waits.
                for (ImGuiWindow* w : GImGui->Windows) {
                    if (std::string(w->Name).starts_with("capture_strip_overlay/strip_body")) {
                        w->ScrollTarget.y = 1e7f;  // clamped to the end
                        w->ScrollTargetCenterRatio.y = 0.0f;
                    }
                }
                next(Stage::Bottom);
                return;
            case Stage::Bottom:
                if (stage_frames < 10) return;
                save(f.window(), "strip-end.png");
                next(Stage::Done);
                f.close();
                return;
            case Stage::Done:
                return;
        }
    };
    const auto end = qrv_main::run_window(test_support::window_options(), test_support::driven(prepare, script),
                                          app::AppInputs{});
    EXPECT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    EXPECT_EQ(seen.thumbnails, static_cast<size_t>(kCaptures - 1));
    EXPECT_TRUE(seen.undecodable_marked);
    EXPECT_EQ(seen.backdrop_shown, bg(0)) << backdrop_wait;
    EXPECT_EQ(seen.captures_after_delete, static_cast<size_t>(kCaptures - 1));
    EXPECT_EQ(seen.status_after_delete, i18n::messages::tr("cloud-capture-deleted"));
    EXPECT_FALSE(seen.shot_1_local_after);
    // The cloud deletion of both pictures is queued, or already sent.
    bool shot_sent = false, bg_sent = false;
    for (const auto& r : cloud_.requests()) {
        if (r.method != "DELETE") continue;
        for (const auto& seg : r.segments) {
            shot_sent = shot_sent || seg == shot(1);
            bg_sent = bg_sent || seg == bg(1);
        }
    }
    std::set<std::string> queued;
    if (auto dir = cases::sync::delete_outbox_dir()) {
        const auto listed = cases::sync::load_tombstones(*dir);
        ASSERT_TRUE(listed);
        for (const auto& e : *listed) {
            queued.insert(std::get<cases::sync::MediaTombstone>(e.tombstone.v).media_client_uuid);
        }
    }
    EXPECT_TRUE(shot_sent || queued.contains(shot(1)));
    EXPECT_TRUE(bg_sent || queued.contains(bg(1)));
}

}  // namespace
