// The capture strip in a GUI context without a window: when it is laid out at all, its width
// and left edge, collapsing and the count, choosing a capture, the delete glyph (absent in a
// locked window), and, in a long strip, only the tiles on screen laid out and loaded.

#include <gtest/gtest.h>

#include "i18n/messages.hpp"
#include <set>
#include <thread>

#include "support/deadline.hpp"
#include "ui/capture_strip/strip.hpp"
#include "ui/imgui_harness.hpp"
#include "util/image_encode.hpp"

namespace ui::capture_strip {
namespace {

constexpr uint32_t kDeleteIconId = 900;

resources::TextureHandle texture(uint32_t id, uint32_t w, uint32_t h) { return {id, w, h, "t", {}}; }

class CaptureStripView : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::messages::set_locale("en");
        c.case_client_uuid = "case-1";
        c.items.push_back(strip_item("cap-1", "shot-1", std::string("bg-1")));
        c.items.push_back(strip_item("cap-2", "shot-2", std::nullopt));
        // Thumbnails at hand, so nothing is loaded.
        for (uint32_t i = 1; i <= 2; ++i) {
            const std::string id = "shot-" + std::to_string(i);
            state.thumbnails[id] = texture(100 + i, 200, 100);
            state.requested.insert(id);
        }
        in.open_case = &c;
        in.area_right = 1280.0f;
        in.area_top = 40.0f;
        in.area_bottom = 780.0f;
        in.now = Clock::now();
        in.delete_icon = &delete_icon;
    }

    StripOutcome frame() {
        StripOutcome out;
        gui.frame([&] {
            StripOutcome o = show(state, in, collapsed);
            if (!std::holds_alternative<std::monostate>(o.action)) out.action = o.action;
            if (o.delete_request) out.delete_request = o.delete_request;
        });
        last = out;
        return out;
    }
    // A click at `p`; what the frames chose.
    StripOutcome click(ImVec2 p) {
        StripOutcome out;
        auto body = [&] {
            StripOutcome o = show(state, in, collapsed);
            if (!std::holds_alternative<std::monostate>(o.action)) out.action = o.action;
            if (o.delete_request) out.delete_request = o.delete_request;
        };
        gui.click(p, body);
        gui.move_to({10, 10});
        gui.frame(body);
        return out;
    }
    // Where the textures were drawn: thumbnails by media id, the delete icon as "delete".
    std::vector<std::pair<std::string, qrv_test::Box>> drawn() const {
        return qrv_test::drawn_icons(
            [](ImTextureID id) -> std::optional<std::string> {
                const auto n = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id));
                if (n == kDeleteIconId) return "delete";
                if (n > 100 && n < 110) return "shot-" + std::to_string(n - 100);
                return std::nullopt;
            },
            kOverlayWindow);
    }
    qrv_test::Box box(const std::string& name, int nth = 0) const {
        for (const auto& [n, b] : drawn()) {
            if (n == name && nth-- == 0) return b;
        }
        ADD_FAILURE() << name << " not drawn";
        return {};
    }

    qrv_test::HeadlessImGui gui;
    CaptureStripState state;
    StripCase c;
    StripInputs in;
    bool collapsed = false;
    resources::IconTexture delete_icon{texture(kDeleteIconId, 24, 24)};
    StripOutcome last;
};

TEST_F(CaptureStripView, NoCaseOrNothingToListDrawsNoStrip) {
    in.open_case = nullptr;
    frame();
    EXPECT_FALSE(state.shown);
    StripCase empty;
    empty.case_client_uuid = "case-1";
    in.open_case = &empty;
    frame();
    EXPECT_FALSE(state.shown);
    EXPECT_FALSE(state.strip_left);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(CaptureStripView, ExpandedAndCollapsedForms) {
    frame();
    frame();  // the window counts as drawn from its second frame
    EXPECT_TRUE(state.shown);
    ASSERT_TRUE(state.strip_left);
    EXPECT_FLOAT_EQ(*state.strip_left, 1280.0f - kExpandedWidth);
    const qrv_test::Box thumb = box("shot-1");
    EXPECT_FLOAT_EQ(thumb.max.x - thumb.min.x, 128.0f);  // 200 × 100 fitted into 128 × 128
    EXPECT_FLOAT_EQ(thumb.max.y - thumb.min.y, 64.0f);
    EXPECT_NE(gui.without_space(gui.window_text(kOverlayWindow)).find("Captures"), std::string::npos);

    // "»" collapses: the strip is 30 wide, shows the count and no tiles.
    const ImVec2 collapse{1280.0f - 8.0f - 13.0f, 40.0f + 8.0f + 13.0f};
    click(collapse);
    EXPECT_TRUE(collapsed);
    EXPECT_TRUE(state.shown);
    EXPECT_FALSE(state.strip_left);
    EXPECT_TRUE(drawn().empty());
    EXPECT_NE(gui.window_text(kOverlayWindow).find("2"), std::string::npos);
    click({1280.0f - 15.0f, 40.0f + 2.0f + 2.0f + 13.0f});
    EXPECT_FALSE(collapsed);
}

TEST_F(CaptureStripView, OnlyACaptureWithABackgroundCanBeChosen) {
    frame();
    const StripOutcome chosen = click(box("shot-1").centre());
    ASSERT_TRUE(std::holds_alternative<SelectCapture>(chosen.action));
    EXPECT_EQ(std::get<SelectCapture>(chosen.action).capture_uuid, "cap-1");
    frame();
    const StripOutcome none = click(box("shot-2").centre());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(none.action));
    EXPECT_FALSE(none.delete_request);
}

TEST_F(CaptureStripView, TheDeleteGlyphAsksForTheCaptureAndItsMedia) {
    frame();
    const StripOutcome second = click(box("delete", 1).centre());
    ASSERT_TRUE(second.delete_request);
    EXPECT_FALSE(second.delete_request->is_clip);
    EXPECT_EQ(second.delete_request->uuid, "cap-2");
    EXPECT_EQ(second.delete_request->media_ids, (std::vector<std::string>{"shot-2"}));
    frame();
    const StripOutcome first = click(box("delete", 0).centre());
    ASSERT_TRUE(first.delete_request);
    EXPECT_EQ(first.delete_request->media_ids, (std::vector<std::string>{"shot-1", "bg-1"}));

    // A locked window draws no delete glyph; choosing still works.
    in.read_only = true;
    frame();
    for (const auto& [name, b] : drawn()) EXPECT_NE(name, "delete");
    EXPECT_TRUE(std::holds_alternative<SelectCapture>(click(box("shot-1").centre()).action));
}

TEST_F(CaptureStripView, TheActiveBackdropIsMarked) {
    in.backdrop_key = "bg-1";
    frame();
    std::string body;
    for (ImGuiWindow* w : GImGui->Windows) {
        if (std::string(w->Name).starts_with(std::string(kOverlayWindow) + "/strip_body")) {
            body += qrv_test::draw_list_text(w->DrawList);
        }
    }
    EXPECT_NE(body.find("Backgroundon"), std::string::npos) << body;
}

// The mark ends before the delete glyph in every language and at any size of the interface's
// font: a label too long for the row ends in an ellipsis, never in a letter cut through
// ("Background on" cut at its last letter reads "Background or").
TEST_F(CaptureStripView, TheBackdropMarkEndsWholeOrWithAnEllipsisBeforeTheDeleteGlyph) {
    in.backdrop_key = "bg-1";
    for (const auto& [locale, scale] : std::vector<std::pair<const char*, float>>{
             {"en", 1.0f}, {"en", 1.3f}, {"pt_BR", 1.3f}, {"es", 1.3f}, {"it", 1.3f}, {"en", 1.6f}}) {
        SCOPED_TRACE(std::string(locale) + " at " + std::to_string(scale));
        i18n::messages::set_locale(locale);
        ImGui::GetIO().FontGlobalScale = scale;
        frame();
        frame();
        const qrv_test::Box glyph = box("delete");
        const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
        std::string row;  // the caption row's text, without white space
        float right = 0.0f;
        for (ImGuiWindow* w : GImGui->Windows) {
            if (!std::string(w->Name).starts_with(std::string(kOverlayWindow) + "/strip_body")) continue;
            const auto& v = w->DrawList->VtxBuffer;
            for (int i = 0; i + 3 < v.Size;) {
                const ImFontGlyph* g = qrv_test::detail::glyph_at(font, v[i].uv, v[i + 2].uv);
                // The row's glyphs, the ellipsis's dots on its baseline too.
                const bool in_row = g != nullptr && v[i + 2].pos.y > glyph.min.y &&
                                    v[i].pos.y < glyph.max.y + ImGui::GetFontSize() * 0.5f;
                if (!in_row) {
                    ++i;
                    continue;
                }
                qrv_test::detail::append_utf8(row, g->Codepoint);
                right = std::max(right, v[i + 2].pos.x);
                i += 4;
            }
        }
        const std::string label = qrv_test::without_space(i18n::messages::tr_display("captures-backdrop-active"));
        const auto at = row.find(label.substr(0, 3));
        ASSERT_NE(at, std::string::npos) << row;
        const std::string shown = row.substr(at);
        const bool whole = shown == label;
        // Both endings are three bytes long: "..." and U+2026 in UTF-8.
        const bool cut = (shown.ends_with("...") || shown.ends_with("\u2026")) &&
                         label.starts_with(shown.substr(0, shown.size() - 3));
        EXPECT_TRUE(whole || cut) << shown;
        EXPECT_LE(right, glyph.min.x) << shown;
    }
    ImGui::GetIO().FontGlobalScale = 1.0f;
    i18n::messages::set_locale("en");
}

// The media outbox lists `pending`; nothing loads (the tiles' pictures are requested already).
class OutboxMedia final : public canvas_background::MediaSource {
public:
    util::Result<std::vector<uint8_t>> load_media_bytes(const std::string&, const std::optional<std::string>&,
                                                        const std::optional<std::string>&,
                                                        std::string_view) const override {
        return util::fail("media not local and case not delivered yet");
    }
    bool is_cached(const std::string&) const override { return false; }
    bool in_media_outbox(const std::string& id) const override { return pending.contains(id); }
    std::set<std::string> pending;
};

// A capture tile without its picture, of a case the server does not know, says "↑ Sending…" only
// while the picture may still come: storage sends to the cloud, and no load has missed it yet, a
// save job stores media, or the media outbox lists it. Otherwise the picture is missing and the
// tile is the bare placeholder. Once the server knows the case a spinner turns instead.
TEST_F(CaptureStripView, ATileWithoutItsPictureSaysSendingOnlyWhileItMayStillCome) {
    const struct {
        const char* name;
        bool local_only;
        bool missed;
        bool job;
        bool queued;
        bool sending;
    } rows[] = {
        {"cloud, not looked up yet", false, false, false, false, true},
        {"cloud, found nowhere", false, true, false, false, false},
        {"cloud, found nowhere, a save job runs", false, true, true, false, true},
        {"cloud, found nowhere, in the media outbox", false, true, false, true, true},
        {"local-only, not looked up yet", true, false, false, false, false},
        {"local-only, found nowhere, a save job runs", true, true, true, false, false},
    };
    auto media = std::make_shared<OutboxMedia>();
    in.media = media;
    state.thumbnails.erase("shot-2");
    auto body_text = [] {
        std::string text;
        for (ImGuiWindow* w : GImGui->Windows) {
            if (std::string(w->Name).starts_with(std::string(kOverlayWindow) + "/strip_body")) {
                text += qrv_test::draw_list_text(w->DrawList);
            }
        }
        return text;
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        in.local_only_storage = r.local_only;
        in.media_jobs_running = r.job;
        state.missing.clear();
        if (r.missed) state.missing.insert("shot-2");
        media->pending.clear();
        if (r.queued) media->pending.insert("shot-2");
        frame();
        const std::string text = body_text();
        EXPECT_EQ(text.find("Sending") != std::string::npos, r.sending) << text;
        EXPECT_EQ(text.find("reconnect"), std::string::npos) << text;
    }
    c.server_id = "ext-1";
    frame();
    EXPECT_EQ(body_text().find("Sending"), std::string::npos);
}

// Every picture on this computer; counts the loads.
class LocalMedia final : public canvas_background::MediaSource {
public:
    util::Result<std::vector<uint8_t>> load_media_bytes(const std::string& id, const std::optional<std::string>&,
                                                        const std::optional<std::string>&,
                                                        std::string_view) const override {
        std::lock_guard lock(mutex);
        loaded.push_back(id);
        // A screen's shape: shown 128 × 72.
        const std::vector<uint8_t> px(160 * 90 * 4, 255);
        return util::encode_png(px, 160, 90);
    }
    bool is_cached(const std::string&) const override { return true; }
    bool in_media_outbox(const std::string&) const override { return false; }
    mutable std::mutex mutex;
    mutable std::vector<std::string> loaded;
};

// 3,000 captures: the tiles on screen are laid out and ask for their pictures, the others only
// take their room in the scroll range; scrolled to the end, the last ones follow.
TEST_F(CaptureStripView, OnlyTheTilesOnScreenAreLaidOutAndLoaded) {
    c.items.clear();
    state = CaptureStripState{};
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        c.items.push_back(strip_item("cap-" + n, "shot-" + n, "bg-" + n));
    }
    auto media = std::make_shared<LocalMedia>();
    in.media = media;
    in.upload = [](std::string name, const resources::RgbaImage& img) {
        // "cap_thumb_shot-N" gets the texture id 10000 + N.
        const auto n = static_cast<uint32_t>(std::stoul(name.substr(name.rfind('-') + 1)));
        return std::optional<resources::TextureHandle>(texture(10000 + n, img.width, img.height));
    };
    auto drawn_shots = [&] {
        std::vector<int> shots;
        for (const auto& [name, b] : qrv_test::drawn_icons(
                 [](ImTextureID id) -> std::optional<std::string> {
                     const auto n = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id));
                     if (n < 10000) return std::nullopt;
                     return std::to_string(n - 10000);
                 },
                 kOverlayWindow)) {
            shots.push_back(std::stoi(name));
        }
        return shots;
    };
    auto frames = [&](int n) {
        for (int f = 0; f < n; ++f) {
            frame();
            for (const test_support::Deadline patience; !patience.passed() && state.loader.busy();) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    frames(20);
    const std::vector<int> top = drawn_shots();
    ASSERT_FALSE(top.empty());
    EXPECT_LT(top.size(), 12u);
    EXPECT_EQ(top.front(), 0);
    EXPECT_EQ(media->loaded.size(), top.size());
    // One worker per batch of tiles that came on screen (thumbnails are lower than the
    // placeholders, so a few more tiles come into view once the first ones are loaded).
    EXPECT_LE(state.loader.threads_started(), 3u);

    ImGuiWindow* body = nullptr;
    for (ImGuiWindow* w : GImGui->Windows) {
        if (std::string(w->Name).starts_with(std::string(kOverlayWindow) + "/strip_body")) body = w;
    }
    ASSERT_TRUE(body);
    // The scroll range holds every tile (each at least the placeholder's 84 points high).
    EXPECT_GT(body->ContentSize.y, 3000.0f * 84.0f);
    body->ScrollTarget.y = 1e9f;  // clamped to the end
    body->ScrollTargetCenterRatio.y = 0.0f;
    frames(20);
    const std::vector<int> end = drawn_shots();
    ASSERT_FALSE(end.empty());
    EXPECT_LT(end.size(), 12u);
    EXPECT_EQ(end.back(), 2999);
    EXPECT_LT(media->loaded.size(), 25u);
}

}  // namespace
}  // namespace ui::capture_strip
