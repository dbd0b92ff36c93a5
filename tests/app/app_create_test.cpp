// Construction of the App with injected services: the mirror's in-memory fallback and its
// notice, the restart state taken apart, the start-up plan and the fonts.
#include <gtest/gtest.h>

#include <imgui.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "app/app.hpp"
#include "app/app_create.hpp"
#include "cases/mirror/open.hpp"
#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"

namespace app {
namespace {

using namespace std::chrono_literals;

StartupServices quiet_services(MirrorOpener opener) {
    StartupServices s;
    s.open_mirror = std::move(opener);
    s.env = [](const char*) -> std::optional<std::string> { return std::nullopt; };
    return s;
}

// Runs the frame's poll until the mirror worker has reported.
void wait_for_mirror(App& app) {
    for (const test_support::Deadline patience; !patience.passed() && app.case_store.opening.is_running();) {
        app.poll_case_store();
        if (app.case_store.opening.is_running()) std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(app.case_store.opening.is_running());
}

int table_count(cases::mirror::SharedMirror& shared) {
    std::lock_guard lock(shared.mutex);
    auto st = cases::mirror::Statement::prepare(shared.connection, "SELECT count(*) FROM sqlite_master WHERE type='table'");
    EXPECT_TRUE(st) << st.error();
    if (!st || !st->step().value_or(false)) return -1;
    return static_cast<int>(st->int64(0).value_or(-1));
}

TEST(AppCreate, MirrorThatCannotOpenIsReplacedInMemoryWithAPersistentNotice) {
    auto app = App::create({}, quiet_services([] { return util::fail("the case data key is not available"); }));
    ASSERT_TRUE(app) << app.error();
    wait_for_mirror(**app);
    App& a = **app;
    EXPECT_TRUE(a.case_store.in_memory);
    ASSERT_TRUE(a.case_store.mirror->connection.is_open());
    EXPECT_EQ(table_count(*a.case_store.mirror), 6) << "the in-memory mirror has the file mirror's schema";
    ASSERT_EQ(a.notices.persistent.size(), 1u);
    EXPECT_EQ(a.notices.persistent[0], (PersistentNotice{"case-store-in-memory", "the case data key is not available", false}));
    const std::string text = i18n::messages::tr("case-store-in-memory", {{"error", "x"}});
    EXPECT_NE(text.find("lost"), std::string::npos) << text;
}

TEST(AppCreate, OpenedMirrorIsKeptWithoutNotice) {
    auto app = App::create({}, quiet_services([] { return cases::mirror::open_in_memory_mirror(); }));
    ASSERT_TRUE(app);
    wait_for_mirror(**app);
    EXPECT_FALSE((*app)->case_store.in_memory);
    EXPECT_TRUE((*app)->case_store.mirror->connection.is_open());
    EXPECT_TRUE((*app)->notices.persistent.empty());
}

// A new data key over existing case data, or a damaged mirror replaced, raises the key-reset
// condition once the opening has reported; a normal start does not.
TEST(AppCreate, CaseDataResetRaisesTheKeyResetCondition) {
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        StartupServices services = quiet_services(cases::mirror::open_in_memory_mirror);
        services.case_data_reset = [reset] { return reset; };
        auto app = App::create({}, services);
        ASSERT_TRUE(app);
        EXPECT_FALSE((*app)->case_store.key_reset_notice_open);
        wait_for_mirror(**app);
        EXPECT_EQ((*app)->case_store.key_reset_notice_open, reset);
        EXPECT_FALSE((*app)->case_store.in_memory);
    }
}

TEST(AppCreate, ThrowingOpenerFallsBackToo) {
    auto app = App::create({}, quiet_services([]() -> util::Result<cases::mirror::MirrorConnection> {
                               throw std::runtime_error("keyring exploded");
                           }));
    ASSERT_TRUE(app);
    wait_for_mirror(**app);
    EXPECT_TRUE((*app)->case_store.in_memory);
    EXPECT_TRUE((*app)->case_store.mirror->connection.is_open());
}

// Without a compositing manager the status line says once, after the start, that the canvas
// cannot be see-through; with one, or when the display cannot tell, it keeps its tip.
TEST(AppCreate, MissingCompositorIsToldInTheStatusLine) {
    struct Case {
        const char* name;
        util::Result<platform::Compositor> answer;
        const char* hint;
    };
    const Case cases[] = {
        {"missing", platform::Compositor::Missing, "compositor-missing"},
        {"running", platform::Compositor::Running, "tip-buttons"},
        {"display unknown", util::fail("compositor: cannot open display"), "tip-buttons"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupServices services = quiet_services(cases::mirror::open_in_memory_mirror);
        services.compositor_state = [answer = c.answer] { return answer; };
        auto app = App::create({}, services);
        ASSERT_TRUE(app);
        App& a = **app;
        for (const test_support::Deadline patience; !patience.passed() && a.startup.compositor_check.is_running();) {
            a.poll_compositor_check();
            if (a.startup.compositor_check.is_running()) std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(a.canvas.status_hint, i18n::messages::tr(c.hint));
        a.canvas.set_hint("tip-buttons");
        a.poll_compositor_check();
        EXPECT_EQ(a.canvas.status_hint, i18n::messages::tr("tip-buttons")) << "said once";
    }
}

TEST(AppCreate, StartupPlan) {
    struct Case {
        const char* name;
        bool state, maximized, case_id, after_update;
        StartupPlan want;
    };
    const Case cases[] = {
        {"plain", false, false, false, false, {true, SplashPhase::Unsized, false, false, 0}},
        {"after update", false, false, false, true, {true, SplashPhase::Unsized, false, false, 10}},
        {"case to open", false, false, true, false, {false, SplashPhase::Ended, false, false, 0}},
        {"restored", true, false, false, false, {false, SplashPhase::Unsized, true, false, 10}},
        {"restored maximized", true, true, false, false, {false, SplashPhase::Unsized, true, true, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StartupPlan p = plan_startup(c.state, c.maximized, c.case_id, c.after_update);
        EXPECT_EQ(p.splash_active, c.want.splash_active);
        EXPECT_EQ(p.splash_phase, c.want.splash_phase);
        EXPECT_EQ(p.restored, c.want.restored);
        EXPECT_EQ(p.pending_maximize, c.want.pending_maximize);
        EXPECT_EQ(p.focus_attempts, c.want.focus_attempts);
    }
}

PersistedState restart_state(bool with_recording) {
    PersistedState s;
    s.drawing_state = elements::DrawingState::empty();
    s.drawing_state.arrows.push_back({});
    s.window_maximized = true;
    s.recording_params.fps = 24;
    s.frames_written = 240;
    if (with_recording) s.mp4_to_open = "/run/q/quorvalen-recording-1.mp4";
    s.current_engine_config = elements::EngineConfiguration{};
    s.current_engine_config->cylinders = 6;
    s.window_placement = WindowPlacementSnapshot{10, 20, 1210, 920, 3};
    s.min_window_width = 1111.0f;
    return s;
}

// A returning recording opens over a clean canvas with the drawing one Undo away; without a
// recording the drawing is back directly. Either way the drawing's hash is the saved one only
// when the restart state says the drawing was the one last saved, and the open case counts as
// changed from the start when the canvas is not that drawing. A recording of an empty
// drawing leaves no Undo step: it would bring back the same clean canvas.
TEST(AppCreate, ARecordingOpensOverACleanCanvasWithTheDrawingOneUndoAway) {
    for (const bool with_recording : {true, false}) {
        for (const bool saved : {false, true}) {
            for (const bool drawn : {true, false}) {
                SCOPED_TRACE(std::string(with_recording ? "recording" : "no recording") +
                             (saved ? ", saved" : ", unsaved") + (drawn ? ", an arrow" : ", nothing drawn"));
                AppInputs in;
                in.restart_state = restart_state(with_recording);
                if (!drawn) in.restart_state->drawing_state = elements::DrawingState::empty();
                in.restart_state->drawing_saved = saved;
                in.restart_state->current_case.emplace();
                in.restart_state->current_case->case_uuid = "5b0f3a52-7c1e-4d5a-9f00-1a2b3c4d5e6f";
                in.restart_state->current_case->captures.push_back({"capture-1", std::nullopt, std::nullopt, std::nullopt});
                const size_t arrows = in.restart_state->drawing_state.arrows.size();
                const uint64_t handed = in.restart_state->drawing_state.content_hash();
                auto app = App::create(std::move(in), quiet_services(cases::mirror::open_in_memory_mirror));
                ASSERT_TRUE(app);
                App& a = **app;
                EXPECT_EQ(a.case_state.saved_drawing_hash, saved ? std::optional(handed) : std::nullopt);
                // From the first frame on, the case's chip says whether the canvas is the drawing
                // last saved: a clean canvas over a recording is a change of a drawn one.
                EXPECT_EQ(a.case_state.drawing_dirty, !saved || (with_recording && drawn));
                if (with_recording) {
                    EXPECT_TRUE(a.canvas.drawing_state.arrows.empty());
                    EXPECT_EQ(a.canvas.can_undo(), drawn) << "the drawing one Undo away, and nothing for no drawing";
                    a.canvas.undo();
                    EXPECT_EQ(a.canvas.drawing_state.arrows.size(), arrows);
                    EXPECT_FALSE(a.canvas.can_undo()) << "one Undo away, not more";
                } else {
                    EXPECT_EQ(a.canvas.drawing_state.arrows.size(), arrows);
                    EXPECT_FALSE(a.canvas.can_undo());
                }
                wait_for_mirror(a);
            }
        }
    }
}

TEST(AppCreate, RestartStateWithARecordingOpensIt) {
    AppInputs in;
    in.restart_state = restart_state(true);
    in.locked = true;
    auto app = App::create(std::move(in), quiet_services(cases::mirror::open_in_memory_mirror));
    ASSERT_TRUE(app);
    App& a = **app;
    ASSERT_TRUE(a.video.pending_open);
    EXPECT_EQ(a.video.pending_open->path, "/run/q/quorvalen-recording-1.mp4");
    EXPECT_EQ(a.video.pending_open->frame_count_hint, 240u);
    EXPECT_EQ(a.video.pending_open->fps_hint, 24u);
    EXPECT_TRUE(a.startup.restored);
    EXPECT_TRUE(a.startup.pending_maximize);
    EXPECT_FALSE(a.startup.splash_active);
    // The applied engine configuration stays applied, and the next hand-over carries it on.
    ASSERT_TRUE(a.dialogs.applied_engine_config);
    EXPECT_EQ(a.dialogs.applied_engine_config->cylinders, 6u);
    const PersistedState again = a.work_in_progress(RecordingWindow{});
    ASSERT_TRUE(again.current_engine_config);
    EXPECT_EQ(again.current_engine_config->cylinders, 6u);
    // The window goes back where it was, and a further recording hands its limit on.
    EXPECT_EQ(a.startup.pending_placement, (WindowPlacementSnapshot{10, 20, 1210, 920, 3}));
    EXPECT_EQ(a.shell.min_window_width, 1111.0f);
    EXPECT_TRUE(a.canvas.canvas_locked);
    wait_for_mirror(a);
}

TEST(AppCreate, RestartStateWithoutRecordingRestoresTheDrawingDirectly) {
    AppInputs in;
    in.restart_state = restart_state(false);
    in.case_to_open = "local-d-1";
    in.notices.push_back({"recording-state-save-failed", "save state: disk full", true});
    auto app = App::create(std::move(in), quiet_services(cases::mirror::open_in_memory_mirror));
    ASSERT_TRUE(app);
    App& a = **app;
    EXPECT_EQ(a.canvas.drawing_state.arrows.size(), 1u);
    EXPECT_FALSE(a.canvas.can_undo());
    EXPECT_FALSE(a.video.pending_open);
    EXPECT_EQ(a.startup.pending_open_case, "local-d-1");
    ASSERT_EQ(a.notices.persistent.size(), 1u);
    EXPECT_EQ(a.notices.persistent[0].error, "save state: disk full");
    wait_for_mirror(a);
    EXPECT_EQ(a.notices.persistent.size(), 1u);
}

TEST(AppCreate, PlainStartShowsTheSplashWithEmptyHistories) {
    auto app = App::create({}, quiet_services(cases::mirror::open_in_memory_mirror));
    ASSERT_TRUE(app);
    App& a = **app;
    EXPECT_TRUE(a.startup.splash_active);
    EXPECT_FALSE(a.startup.restored);
    EXPECT_EQ(a.startup.focus_attempts, 0u);
    EXPECT_FALSE(a.canvas.can_undo());
    EXPECT_FALSE(a.canvas.can_redo());
    EXPECT_EQ(a.canvas.status_hint, i18n::messages::tr("tip-buttons"));
    wait_for_mirror(a);
}

// The engine animations are decoded by the window or view that first shows one, not at start:
// a start reads no engine GIF, however long it runs.
TEST(AppCreate, StartDecodesNoEngineAnimation) {
    static std::atomic<int> reads{0};
    StartupServices services = quiet_services(cases::mirror::open_in_memory_mirror);
    services.engine_frames = util::gif_reader::EngineGifSource{
        [](std::string_view) -> std::optional<std::span<const uint8_t>> {
            ++reads;
            return std::nullopt;
        },
        util::gif_reader::EngineFrameCache(std::nullopt, "test")};
    auto app = App::create({}, services);
    ASSERT_TRUE(app);
    wait_for_mirror(**app);
    EXPECT_FALSE(test_support::wait_until([] { return reads != 0; }, 300ms)) << "a start-up worker read an engine GIF";
}

TEST(AppCreate, LanguagePreselectionFollowsTheLocaleWhenThePromptIsAsked) {
    const settings::Settings before = settings::get();
    settings::update([](settings::Settings& s) {
        s.ask_language_on_start = true;
        s.locale = "en";
    });
    i18n::messages::set_locale("en");
    StartupServices services = quiet_services(cases::mirror::open_in_memory_mirror);
    services.env = [](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "LANG") return "es_ES.UTF-8";
        return std::nullopt;
    };
    auto app = App::create({}, services);
    ASSERT_TRUE(app);
    EXPECT_TRUE((*app)->startup.language_prompt.open);
    EXPECT_EQ((*app)->startup.language_prompt.selected, "es");
    EXPECT_EQ(i18n::messages::tr("tip-buttons"), "Usa los botones de la barra de herramientas para agregar marcadores.");
    EXPECT_EQ((*app)->canvas.status_hint, i18n::messages::tr("tip-buttons"));
    wait_for_mirror(**app);
    i18n::messages::set_locale("en");
    settings::update([&](settings::Settings& s) { s = before; });
}

TEST(AppCreate, InterfaceFontIsImGuisFirstAndCoversTheMessages) {
    ImGuiContext* ctx = ImGui::CreateContext();
    auto app = App::create({}, quiet_services(cases::mirror::open_in_memory_mirror));
    ASSERT_TRUE(app) << app.error();
    const AppFonts& fonts = (*app)->fonts;
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    ASSERT_EQ(atlas.Fonts.Size, 2);
    EXPECT_EQ(atlas.Fonts[0], fonts.proportional);
    EXPECT_EQ(atlas.Fonts[1], fonts.monospace);
    EXPECT_EQ(fonts.face("DejaVuSans"), nullptr) << "the faces come later, from their worker";
    // Until then the canvas paints and lays out its text in the interface font.
    const App& a = **app;
    EXPECT_TRUE(a.canvas_paint.ready);
    EXPECT_EQ(a.canvas.text_metrics, &a.canvas_paint.faces);
    EXPECT_EQ(a.canvas_paint.faces.font({elements::FontFamily::DancingScript, true, true}), fonts.proportional);
    EXPECT_EQ(ImGui::GetStyle().FramePadding.x, 8.0f);
    EXPECT_EQ(ImGui::GetStyle().FramePadding.y, 6.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
    ASSERT_NE(pixels, nullptr);
    // Letters, punctuation and the icons of the buttons (new window, reset, settings, confirm,
    // cancel), none of which may come out as the missing-glyph box.
    for (ImWchar c : {ImWchar(u'ã'), ImWchar(u'…'), ImWchar(u'→'), ImWchar(u'✓'), ImWchar(0xFFFD), ImWchar(u'↗'),
                      ImWchar(u'↺'), ImWchar(u'⚙'), ImWchar(u'✕')}) {
        EXPECT_NE(fonts.proportional->FindGlyphNoFallback(c), nullptr) << static_cast<int>(c);
    }
    wait_for_mirror(**app);
    app->reset();
    ImGui::DestroyContext(ctx);
}

TEST(AppFonts, FaceAtlasHoldsEveryEmbeddedFaceAndFamiliesFindThem) {
    auto built = build_face_atlas({kEmbeddedFaceNames.begin(), kEmbeddedFaceNames.end()});
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built->faces.size(), kEmbeddedFaceNames.size());
    EXPECT_TRUE(built->missing.empty());
    EXPECT_GT(built->width, 0u);
    EXPECT_EQ(built->alpha.size(), size_t{built->width} * built->height) << "one byte of coverage per pixel";
    AppFonts fonts;
    fonts.face_atlas = std::move(*built);  // as adopt_face_atlas leaves it, without the texture
    const auto faces = canvas::bind_font_faces([&](std::string_view name) { return fonts.face(name); });
    ASSERT_TRUE(faces) << faces.error();
    EXPECT_EQ(faces->font({elements::FontFamily::OpenSans, true, false}), fonts.face("LiberationSans-Bold"));
    EXPECT_EQ(faces->font({elements::FontFamily::Handwriting, false, true}), fonts.face("CaveatBrush"));
    EXPECT_EQ(faces->font(canvas::kLabelFace), fonts.face("DejaVuSans"));
    EXPECT_EQ(fonts.face("LiberationSans-Bold")->ContainerAtlas, fonts.face_atlas->atlas.get());
    EXPECT_NE(fonts.face("DancingScript")->FindGlyphNoFallback(u'ç'), nullptr);
    EXPECT_NE(fonts.face("LiberationSerif-Italic")->FindGlyphNoFallback(u'€'), nullptr);

    // Bold and italic draw with faces of their own in every family whose package ships them.
    using elements::FontFamily;
    for (FontFamily family : {FontFamily::Roboto, FontFamily::ComicNeue, FontFamily::DancingScript,
                              FontFamily::LiberationSans, FontFamily::LiberationSerif, FontFamily::LiberationMono}) {
        const ImFont* regular = faces->font({family, false, false});
        ASSERT_NE(regular, nullptr);
        EXPECT_NE(faces->font({family, true, false}), regular) << elements::font_family_name(family);
        EXPECT_NE(faces->font({family, true, true}), regular) << elements::font_family_name(family);
        if (family != FontFamily::DancingScript) {  // no italic Dancing Script in its package
            EXPECT_NE(faces->font({family, false, true}), regular) << elements::font_family_name(family);
        }
    }
    EXPECT_EQ(faces->font({FontFamily::Roboto, true, false}), fonts.face("Roboto-Bold"));
    EXPECT_EQ(faces->font({FontFamily::ComicNeue, false, true}), fonts.face("ComicNeue-Italic"));
}

// The canvas asks for faces as it lays out and paints; a frame's request bakes the fonts of
// the faces asked for, and only those, into the next atlas. A font that cannot be baked is
// listed as missing.
TEST(AppFonts, FacesAskedForAreBakedOnRequest) {
    ImGuiContext* ctx = ImGui::CreateContext();
    auto installed = install_interface_fonts(*ImGui::GetIO().Fonts);
    ASSERT_TRUE(installed) << installed.error();
    AppFonts fonts = std::move(*installed);
    fonts.bake_faces = true;
    canvas::FontFaces faces = canvas_faces(fonts);
    using elements::FontFamily;
    EXPECT_EQ(faces.font({FontFamily::Handwriting, false, false}), fonts.proportional) << "drawn in the fallback";
    EXPECT_EQ(faces.font({FontFamily::Roboto, true, false}), fonts.proportional);
    const std::vector<canvas::FaceId> asked = faces.take_asked_pending();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(faces.take_asked_pending().empty()) << "taken once";

    ASSERT_TRUE(request_faces(fonts, asked));
    EXPECT_FALSE(request_faces(fonts, asked)) << "one build at a time";
    auto built = fonts.building.wait_for(std::chrono::seconds(30));
    ASSERT_TRUE(built && *built) << (built ? built->error() : "no result");
    EXPECT_EQ((*built)->faces.size(), 2u);
    EXPECT_TRUE((*built)->faces.contains("CaveatBrush"));
    EXPECT_TRUE((*built)->faces.contains("Roboto-Bold"));

    fonts.face_atlas = std::move(**built);  // as adopt_face_atlas leaves it, without the texture
    faces = canvas_faces(fonts);
    EXPECT_EQ(faces.font({FontFamily::Handwriting, false, false}), fonts.face("CaveatBrush"));
    EXPECT_TRUE(faces.take_asked_pending().empty());
    EXPECT_FALSE(request_faces(fonts, {})) << "every wanted font is baked";
    (void)faces.font({FontFamily::ComicNeue, false, false});
    EXPECT_EQ(faces.take_asked_pending().size(), 1u) << "a face not baked is still asked for";

    auto missing = build_face_atlas({"DejaVuSans", "NoSuchFace"});
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ(missing->missing, (std::set<std::string, std::less<>>{"NoSuchFace"}));
    EXPECT_FALSE(build_face_atlas({"NoSuchFace"})) << "an atlas without any face";
    fonts = {};
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace app
