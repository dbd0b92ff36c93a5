// Saving the canvas into a new case, through the program's real application in the real window
// on a private X server: a trace window lies over the canvas, the toolbar's save-to-case opens
// the blank save form, the plate is typed and the other fields filled, the form is saved, and
// the canvas is copied twice and saved. The case then is in the mirror with its capture, its
// pictures are sealed on disk, and with cloud storage it reaches the fake cloud and the status
// line says so; with local-only storage nothing is sent.
//
// With QRV_SAVE_FORM_SCREENSHOT set to a folder, the window with the filled form is saved there
// as "save-form-<language>.png".

// Project headers first: Xlib defines a macro named Status.
#include "app/app.hpp"
#include "app/frame/toolbar_host.hpp"
#include "cases/config_folder.hpp"
#include "cases/crypto/data_key.hpp"
#include "cases/crypto/key_file.hpp"
#include "cases/crypto/seal_stream.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/open.hpp"
#include "cases/sync/delivered.hpp"
#include "i18n/messages.hpp"
#include "main/window_host.hpp"
#include "platform/process.hpp"
#include "platform/screen_capture.hpp"
#include "settings/store.hpp"
#include "util/atomic_file.hpp"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/app_driver.hpp"
#include "support/deadline.hpp"
#include "support/env_guard.hpp"
#include "support/fake_cloud.hpp"
#include "support/pattern_window.hpp"
#include "support/private_display.hpp"
#include "support/private_home.hpp"

// Last: the X11 headers define macros (Success, Status) that other headers use as names.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace fs = std::filesystem;

namespace {

struct StorageRun {
    settings::CaseStorageMode mode;
    const char* language;
    const char* done_message;
};

struct Seen {
    std::optional<app::CurrentCase> saved_case;
    std::string status;
    bool form_shown = false;
    uint64_t drawing_hash = 0;
    std::optional<std::string> title;
};

class CaseSaveOnX : public ::testing::TestWithParam<StorageRun> {
protected:
    void SetUp() override {
        if (!test_support::use_private_display()) GTEST_SKIP() << "no Xvfb";
        before_ = settings::get();
        const StorageRun run = GetParam();
        settings::update([&](settings::Settings& s) {
            s.case_storage_mode = run.mode;
            s.ask_language_on_start = false;
        });
        env_.set("QUORVALEN_API_BASE", cloud_.base_url());
        env_.set("QUORVALEN_ACCESS_TOKEN", "tok-e2e");
    }
    void TearDown() override {
        if (before_) settings::update([&](settings::Settings& s) { s = *before_; });
        i18n::messages::set_locale("en");
    }

    Seen save_through_the_form();
    // A new start of the program with "--open-case-id": what it shows once the case is open
    // and its backdrop is on screen.
    Seen open_in_a_fresh_start(const std::string& id, const std::string& backdrop_media);

    test_support::PrivateHome home_;
    test_support::EnvGuard env_;
    test_support::FakeCloud cloud_;
    std::optional<settings::Settings> before_;
};

Seen CaseSaveOnX::save_through_the_form() {
    const StorageRun run = GetParam();
    enum class Stage { Settle, Form, Trace, Saving, Done } stage = Stage::Settle;
    int stage_frames = 0;
    test_support::Deadline stage_time;
    std::optional<platform::ProcessHandle> typist;
    bool filled = false;
    int filled_frames = 0;
    std::optional<test_support::PatternWindow> trace;
    Seen seen;
    const char* shots = std::getenv("QRV_SAVE_FORM_SCREENSHOT");
    i18n::messages::set_locale(run.language);
    const std::string done = i18n::messages::tr(run.done_message);
    // With the cloud, the upload's own notice may follow the save's at once.
    i18n::MessageArgs one;
    one.set("count", int64_t{1});
    const std::string uploaded[] = {i18n::messages::tr("cloud-upload-done"), i18n::messages::tr("cloud-uploading-count", one)};

    const auto prepare = [&](app::App& a) {
        a.startup.splash_active = false;
        a.startup.language_prompt.open = false;
    };
    const auto script = [&](app::App& a, app::FrameContext& f, int n) {
        ++stage_frames;
        auto next = [&](Stage s) {
            stage = s;
            stage_frames = 0;
            stage_time.restart();
        };
        switch (stage) {
            case Stage::Settle:
                if (n < 10 || a.case_store.opening.is_running()) return;
                {
                    app::FrameInput none;
                    app::Frame frame{f, none};
                    app::AppToolbarHost(a, frame).request_save_case();
                }
                next(Stage::Form);
                return;
            case Stage::Form: {
                ui::SaveCaseDialog& form = a.dialogs.save_case;
                if (!form.open) {
                    if (stage_time.passed()) f.close();
                    return;
                }
                if (!seen.form_shown) stage_frames = 0;  // count from the form's first frame
                seen.form_shown = true;
                if (stage_frames < 10) return;
                if (!typist) {
                    // The plate is typed on the keyboard as the X server delivers it (the field
                    // has the keyboard focus), with the pointer over the form.
                    int x = 0, y = 0;
                    glfwGetWindowPos(f.window(), &x, &y);
                    platform::SpawnOptions o;
                    o.argv = {"xdotool", "windowfocus", "--sync", std::to_string(glfwGetX11Window(f.window())),
                              "mousemove", std::to_string(x + 640), std::to_string(y + 700),
                              "type", "--delay", "60", "abc-1d23"};
                    auto started = platform::spawn(o);
                    ASSERT_TRUE(started) << started.error();
                    typist = std::move(*started);
                    return;
                }
                if (form.plate != "ABC1D23") {
                    // No other program shares this display: every key reaches the field.
                    if (stage_time.passed()) {
                        ADD_FAILURE() << "the typed plate did not arrive: \"" << form.plate << "\"";
                        f.close();
                    }
                    return;
                }
                if (!filled) {
                    filled = true;
                    form.make = "Volkswagen";
                    form.model = "Gol 1.6";
                    form.owner = "Oficina Souza";
                    form.km = "123456";
                    form.symptom = "Falha de ignição em marcha lenta";
                    form.conclusion = "Compressão baixa no cilindro 3";
                    form.scanner_codes = "P0303";
                }
                if (++filled_frames < 20) return;
                if (shots != nullptr) {
                    test_support::save_screenshot(f.window(),
                                                  (fs::path(shots) / ("save-form-" + std::string(run.language) + ".png")).c_str());
                }
                // The other program's trace over the canvas, then the form is saved.
                int x = 0, y = 0;
                glfwGetWindowPos(f.window(), &x, &y);
                const interaction::RectF& r = a.canvas.canvas_rect;
                trace.emplace(x + int(r.min.x) - 4, y + int(r.min.y) - 4, int(r.max.x - r.min.x) + 8,
                              int(r.max.y - r.min.y) + 8);
                next(Stage::Trace);
                return;
            }
            case Stage::Trace:
                if (stage_frames < 10) return;
                a.dialogs.save_case.submit();
                EXPECT_TRUE(a.dialogs.save_case.result.has_value()) << a.dialogs.save_case.error;
                next(Stage::Saving);
                return;
            case Stage::Saving:
                if (!a.case_state.current_case || a.case_state.current_case->captures.empty() ||
                    !a.case_state.save_jobs.empty() ||
                    (a.canvas.status_hint != done &&
                     !(run.mode == settings::CaseStorageMode::CloudSync &&
                       (a.canvas.status_hint == uploaded[0] || a.canvas.status_hint == uploaded[1])))) {
                    if (stage_time.passed()) {
                        seen.status = a.canvas.status_hint;
                        f.close();
                    }
                    return;
                }
                seen.saved_case = a.case_state.current_case;
                seen.status = a.canvas.status_hint;
                seen.drawing_hash = a.canvas.drawing_state.content_hash();
                seen.title = a.shell.window_title;
                trace.reset();
                next(Stage::Done);
                f.close();
                return;
            case Stage::Done: return;
        }
    };
    const auto end = qrv_main::run_window(test_support::window_options(), test_support::driven(prepare, script),
                                          app::AppInputs{});
    EXPECT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    EXPECT_EQ(stage, Stage::Done);
    return seen;
}

constexpr const char* kReopenIdVariable = "QRV_REOPEN_CASE_ID";
constexpr const char* kReopenBackdropVariable = "QRV_REOPEN_BACKDROP";
constexpr const char* kReopenReportVariable = "QRV_REOPEN_REPORT";
constexpr const char* kReopenLanguageVariable = "QRV_REOPEN_LANGUAGE";

// What a fresh start shows of a case, one line per item: open case uuid, plate, drawing hash,
// title, and what it showed last when it gave up.
struct ReopenReport {
    std::string case_uuid, plate, drawing_hash, title, status;
};

// A new start of the program is a new process (the data key and the caches are loaded once per
// process): the test binary runs itself with only the child test below.
Seen CaseSaveOnX::open_in_a_fresh_start(const std::string& id, const std::string& backdrop_media) {
    const fs::path report = fs::path(*cases::config_folder()).parent_path() / "reopen-report.txt";
    // This process loaded its data key once, maybe in an earlier test's home: the fresh start
    // must find the key the case was sealed with in this home.
    if (auto vault = cases::crypto::system_vault_env(); vault && vault->config_dir) {
        const fs::path& dir = *vault->config_dir;
        EXPECT_TRUE(cases::crypto::store_data_key(*vault, dir, dir / cases::crypto::kKeyFileName,
                                                  cases::crypto::data_key().key));
    }
    platform::SpawnOptions opts;
    opts.argv = {platform::current_exe()->string(), "--gtest_filter=CaseReopenChild.*"};
    opts.env_overrides = {{kReopenIdVariable, id}, {kReopenBackdropVariable, backdrop_media},
                          {kReopenReportVariable, report.string()}, {kReopenLanguageVariable, GetParam().language}};
    auto child = platform::spawn(opts);
    EXPECT_TRUE(child) << child.error();
    Seen seen;
    if (!child) return seen;
    auto ended = platform::wait_for(*child, std::chrono::seconds(90));
    EXPECT_TRUE(ended && *ended);
    if (ended && !*ended) ::kill(child->pid(), SIGKILL);
    (void)platform::reap(*child);
    auto text = util::read_file(report, 1 << 20);
    if (!text) return seen;
    std::vector<std::string> lines;
    for (size_t at = 0; at <= text->size();) {
        const size_t nl = std::min(text->find('\n', at), text->size());
        lines.emplace_back(text->substr(at, nl - at));
        at = nl + 1;
    }
    lines.resize(5);
    seen.status = lines[4];
    if (lines[0].empty()) return seen;
    app::CurrentCase c;
    c.case_uuid = lines[0];
    c.plate = lines[1];
    seen.saved_case = c;
    seen.drawing_hash = std::stoull(lines[2]);
    seen.title = lines[3];
    return seen;
}

// The fresh start: opens the case named by the parent and writes down what it shows once the
// case is open and its backdrop is on screen.
TEST(CaseReopenChild, OpenTheCaseAndReport) {
    const char* id = std::getenv(kReopenIdVariable);
    if (id == nullptr) GTEST_SKIP() << "runs only as the fresh start of the reopen test";
    const std::string backdrop = std::getenv(kReopenBackdropVariable);
    const std::string language = std::getenv(kReopenLanguageVariable);
    std::string result = "\n\n0\n\n";
    std::string status;
    const auto prepare = [&](app::App& a) {
        a.startup.language_prompt.open = false;
        i18n::messages::set_locale(language);
    };
    const auto script = [&](app::App& a, app::FrameContext& f, int) {
        const auto& bg = a.panel.background;
        status = std::string("case ") + (a.case_state.current_case ? "open" : "none") + ", backdrop " +
                 bg.shown().value_or("none") + " wanted " + bg.requested().value_or("none") +
                 (bg.loading() ? " loading" : "") + (a.case_state.opened_server_id ? " server" : "") + (bg.texture() ? " shown" : "") + (bg.load_failed() ? " failed" : "") +
                 ", dirty " + (a.case_state.drawing_dirty ? "yes" : "no") + ", status " + a.canvas.status_hint;
        if (!a.case_state.current_case || bg.shown() != backdrop || !bg.texture() || !a.shell.window_title ||
            a.case_state.drawing_dirty) {
            return;
        }
        result = a.case_state.current_case->case_uuid + "\n" + a.case_state.current_case->plate + "\n" +
                 std::to_string(a.canvas.drawing_state.content_hash()) + "\n" + *a.shell.window_title + "\n";
        f.close();
    };
    app::AppInputs inputs;
    inputs.case_to_open = id;
    const auto end =
        qrv_main::run_window(test_support::window_options(), test_support::driven(prepare, script), std::move(inputs));
    EXPECT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    ASSERT_TRUE(util::write_file_atomic(std::getenv(kReopenReportVariable), result + status));
}

std::vector<uint8_t> unsealed(const fs::path& file) {
    auto text = util::read_file(file, 64 << 20);
    if (!text) return {};
    EXPECT_NE(text->substr(0, 4), "\x89PNG");  // not the plain picture
    std::vector<uint8_t> plain;
    const auto& key = cases::crypto::data_key();
    if (key.state == cases::crypto::DataKeyState::Unavailable) return {};
    auto opened = cases::crypto::open_sealed_file(key.key, file, [&plain](cases::crypto::ByteView piece) {
        plain.insert(plain.end(), piece.begin(), piece.end());
        return true;
    });
    return opened ? plain : std::vector<uint8_t>{};
}

}  // namespace

TEST_P(CaseSaveOnX, TheFormedCaseIsSavedWithItsCapture) {
    const StorageRun run = GetParam();
    const Seen seen = save_through_the_form();
    EXPECT_TRUE(seen.form_shown);
    ASSERT_TRUE(seen.saved_case) << "status: " << seen.status;
    const app::CurrentCase& c = *seen.saved_case;
    EXPECT_EQ(c.plate, "ABC1D23");
    EXPECT_EQ(c.make, "Volkswagen");
    EXPECT_EQ(c.km, 123456);
    EXPECT_EQ(c.problem_label, "Falha de ignição em marcha lenta");
    ASSERT_EQ(c.captures.size(), 1u);
    ASSERT_TRUE(c.captures[0].media_uuid && c.captures[0].background_media_uuid);
    EXPECT_TRUE(c.captures[0].annotations);

    // The mirror holds the case with both pictures.
    auto conn = cases::mirror::open_mirror();
    ASSERT_TRUE(conn);
    const auto details = cases::mirror::load_case_details_on(*conn, cases::mirror::CaseDetailFilter::All);
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].client_uuid, c.case_uuid);
    ASSERT_EQ(details[0].captures.size(), 1u);
    EXPECT_EQ(details[0].captures[0].media.size(), 2u);

    // The pictures are on disk, sealed, as PNG files of the canvas.
    const fs::path config = *cases::config_folder();
    const std::string shot = *c.captures[0].media_uuid, bg = *c.captures[0].background_media_uuid;
    const bool cloud = run.mode == settings::CaseStorageMode::CloudSync;
    // With the cloud, the media drain may already have sent the pair and moved it into the cache.
    const fs::path pair = config / "cases-media-outbox" / ("pair-" + shot + "." + bg);
    const fs::path cache = config / "cases-media-cache";
    for (const std::string& id : {shot, bg}) {
        SCOPED_TRACE(id);
        fs::path folder = cloud ? pair : cache;
        auto png = unsealed(folder / (id + ".png"));
        if (cloud && png.empty()) png = unsealed((folder = cache) / (id + ".png"));
        ASSERT_GT(png.size(), 8u);
        EXPECT_EQ(std::string(png.begin(), png.begin() + 4), "\x89PNG");
        EXPECT_TRUE(fs::exists(folder / (id + ".json")));
    }

    if (cloud) {
        EXPECT_EQ(cloud_.case_count(), 1u);
        const auto stored = cloud_.cases();
        ASSERT_EQ(stored.count(c.case_uuid), 1u);
        EXPECT_NE(stored.at(c.case_uuid).body.find("\"plate\":\"ABC1D23\""), std::string::npos);
    } else {
        EXPECT_EQ(cloud_.request_count(), 0u);
        EXPECT_FALSE(fs::exists(config / "cases-outbox") && !fs::is_empty(config / "cases-outbox"));
    }
}

// The saved diagnostic, opened by a new start of the program, shows the same backdrop, drawing
// and title (with its case chip) as when it was saved.
TEST_P(CaseSaveOnX, TheSavedCaseComesBackInAFreshStart) {
    const Seen saved = save_through_the_form();
    ASSERT_TRUE(saved.saved_case) << "status: " << saved.status;
    const app::CurrentCase& c = *saved.saved_case;
    ASSERT_EQ(c.captures.size(), 1u);
    ASSERT_TRUE(c.captures[0].background_media_uuid);
    std::string id = "local-d-" + c.case_uuid;
    if (GetParam().mode == settings::CaseStorageMode::CloudSync) {
        // Once the cloud has the case and its pictures, this computer's copies of the pictures
        // are dropped: the fresh start must download the backdrop under the case's server id.
        const fs::path config = *cases::config_folder();
        for (const test_support::Deadline delivered; id.starts_with("local-") && !delivered.passed();) {
            auto conn = cases::mirror::open_mirror();
            ASSERT_TRUE(conn);
            const auto details = cases::mirror::load_case_details_on(*conn, cases::mirror::CaseDetailFilter::All);
            ASSERT_EQ(details.size(), 1u);
            std::error_code ec;
            const bool staged = fs::exists(config / "cases-media-outbox", ec) && !fs::is_empty(config / "cases-media-outbox", ec);
            if (!details[0].external_id.empty() && !staged) id = details[0].external_id;
            else std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::string left;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(config / "cases-media-outbox", ec), end; !ec && it != end; it.increment(ec)) left += " " + it->path().filename().string();
        for (const auto& r : cloud_.requests()) left += " [" + r.method + " " + r.target + "]";
        ASSERT_FALSE(id.starts_with("local-")) << "the case never reached the cloud:" << left << " ext " << cases::sync::delivered_external_id(c.case_uuid).value_or("none");
        fs::remove_all(config / "cases-media-cache");
    }

    const Seen opened = open_in_a_fresh_start(id, *c.captures[0].background_media_uuid);
    ASSERT_TRUE(opened.saved_case) << id << ": " << opened.status;
    EXPECT_EQ(opened.saved_case->case_uuid, c.case_uuid);
    EXPECT_EQ(opened.saved_case->plate, "ABC1D23");
    EXPECT_EQ(opened.drawing_hash, saved.drawing_hash);
    EXPECT_EQ(opened.title, saved.title);
}

INSTANTIATE_TEST_SUITE_P(Storage, CaseSaveOnX,
                         ::testing::Values(StorageRun{settings::CaseStorageMode::CloudSync, "en", "save-case-queued"},
                                           StorageRun{settings::CaseStorageMode::LocalOnly, "pt_BR", "save-case-saved-local"}),
                         [](const auto& info) {
                             return info.param.mode == settings::CaseStorageMode::CloudSync ? std::string("Cloud")
                                                                                            : std::string("LocalOnly");
                         });
