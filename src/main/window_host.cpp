#include "main/window_host.hpp"
#include "main/window_state_file.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <utility>

#include "app/video/picture_format.hpp"
#include "interaction/window_input_queue.hpp"
#include "main/fatal_report.hpp"
#include "main/frame_damage.hpp"
#include "main/native_window.hpp"
#include "main/window_input_callbacks.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"
#include "util/picture_repaint.hpp"

namespace qrv_main {

namespace {

using app::Clock;

// Frames run after each wake-up by input or a window event: ImGui reacts to some input (hover,
// a click's release, layout of a newly opened window) only in the frame after it arrives. A
// worker's repaint request gets none: it brings no input, and a picture of a playing video
// would otherwise cost three frames.
constexpr int kSettleFrames = 2;
// A frame that takes workers' results is followed by one more, whatever it drew: the frame reads
// the channels at their places in its order, often after it has drawn what a result changes (the
// status line is drawn before the storage jobs are read), so the result shows only in the next
// frame. Results are taken, and shown, at most once per this interval: a worker that streams
// progress would otherwise keep the loop running frames back to back; its messages wait, at
// most this long, for the frame that takes them all.
constexpr auto kResultFrameGap = std::chrono::milliseconds(100);
// A frame that draws something else than the frame before it is followed by another before the
// loop waits, whatever woke it: a frame that takes a worker's result still shows what was there
// before it (the window of a job that has just ended), and ImGui lays out a window that opens
// or closes over a few frames. A frame due within this interval anyway (an animation's) makes
// that one needless. A wake-up that only brings a video's next picture gets just its frame.
constexpr auto kPictureSettleSoon = std::chrono::milliseconds(100);
// At most this many such frames in a row, so that a picture that changes in every frame without
// asking for frames does not keep the loop busy.
constexpr int kMaxPictureSettleFrames = 6;
// While a text field has the keyboard, repaint often enough for the caret to blink.
constexpr auto kCaretBlinkRepaint = std::chrono::milliseconds(500);
// A frame skipped because the window reported a size the GUI cannot lay out is tried again
// after this long, not at once.
constexpr auto kSkippedFrameRetry = std::chrono::milliseconds(100);
// The largest side of a window on the X server.
constexpr float kMaxWindowSide = 32767.0f;

// Whether the GUI can lay out a frame for a window of this size. A size query on a window that
// no longer exists fails and leaves GLFW's answer undefined; ImGui stops the program on a
// negative one.
bool usable_display_size(const ImVec2& size) {
    const auto side = [](float v) { return v >= 0.0f && v <= kMaxWindowSide; };  // false for NaN
    return side(size.x) && side(size.y);
}

enum class FrameStart { Ready, Skipped, WindowGone };

// Starts the backends' frame once the window is known to exist: ImGui's own frame may begin when
// this returns Ready. A window that another client destroyed makes GLFW's size queries fail,
// and their answers are then no size at all.
FrameStart start_frame(platform::WindowPresence* presence) {
    if (presence != nullptr && !presence->exists()) return FrameStart::WindowGone;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    if (presence != nullptr && presence->lost()) return FrameStart::WindowGone;
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    if (!usable_display_size(size)) {
        util::logger("main").warn("frame skipped: the window reported the size {}x{}", size.x, size.y);
        return FrameStart::Skipped;
    }
    return FrameStart::Ready;
}

// Whether ImGui finishes something begun in this frame only in the next ones, which must then
// run without waiting for input: a keyboard focus asked for (the field takes it when the next
// frame submits it), and a window that appeared in this frame and is still measuring its
// content (hidden for its first frame, then fitted to the size it measured). A dialog opened
// from a deadline or a worker's result would otherwise stay unseen, or its field without the
// keyboard and the user's first key lost, until the next input.
bool imgui_needs_next_frame() {
    const ImGuiContext& g = *GImGui;
    if (g.NavMoveSubmitted || g.NavMoveForwardToNextFrame || g.NavActivateInputId != 0) return true;
    return std::any_of(g.Windows.begin(), g.Windows.end(), [](const ImGuiWindow* w) {
        return w->Active && (w->HiddenFramesCanSkipItems > 0 || w->HiddenFramesCannotSkipItems > 0 ||
                             w->AutoFitFramesX > 0 || w->AutoFitFramesY > 0);
    });
}

thread_local std::string g_last_glfw_error;

void on_glfw_error(int code, const char* description) {
    g_last_glfw_error = description != nullptr ? description : "unknown GLFW error";
    g_last_glfw_error += " (GLFW error 0x";
    static constexpr char kHex[] = "0123456789abcdef";
    for (int shift = 16; shift >= 0; shift -= 4) g_last_glfw_error += kHex[(code >> shift) & 0xf];
    g_last_glfw_error += ")";
}

std::string take_glfw_error(const char* fallback) {
    std::string e = g_last_glfw_error.empty() ? std::string(fallback) : std::move(g_last_glfw_error);
    g_last_glfw_error.clear();
    return e;
}

// Owns whatever has been set up so far and tears it down in reverse order on every way out.
class Session {
public:
    ~Session() {
        handler.reset();
        if (imgui != nullptr && !ini_path.empty()) save_window_state(ini_path, true, true);
        util::set_repaint_callback(nullptr);
        if (input_callbacks) remove_window_input_callbacks(window);
        if (opengl_backend) ImGui_ImplOpenGL3_Shutdown();
        if (glfw_backend) ImGui_ImplGlfw_Shutdown();
        if (imgui != nullptr) ImGui::DestroyContext(imgui);
        if (window != nullptr) glfwDestroyWindow(window);
        if (glfw) glfwTerminate();
        glfwSetErrorCallback(nullptr);
        // The presence watch goes last: destroying a window that is gone already fails on the
        // server, and those errors arrive as late as the connection's close.
        presence.reset();
    }

    bool glfw = false;
    GLFWwindow* window = nullptr;
    std::unique_ptr<platform::WindowPresence> presence;  // whether `window` still exists
    ImGuiContext* imgui = nullptr;
    bool glfw_backend = false;
    bool opengl_backend = false;
    bool input_callbacks = false;
    interaction::WindowInputQueue input_queue;  // the window's keys in order, for the canvas
    std::filesystem::path ini_path;  // where the window state is written, empty when nowhere
    std::unique_ptr<app::FrameHandler> handler;
};

void apply_window_hints(const WindowOptions& o) {
    glfwDefaultWindowHints();
    if (o.force_context_failure) {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 9);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 9);
    } else {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    }
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, o.transparent ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, o.decorated ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_SAMPLES, 0);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, "Quorvalen");
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "quorvalen");
}

int to_pixels(float points) { return static_cast<int>(std::clamp(points, -1.0e6f, 1.0e6f)); }

void set_icon(GLFWwindow* window, const resources::RgbaImage* icon) {
    if (icon == nullptr || icon->width == 0 || icon->height == 0) return;
    GLFWimage image{static_cast<int>(icon->width), static_cast<int>(icon->height),
                    const_cast<unsigned char*>(icon->pixels.data())};
    glfwSetWindowIcon(window, 1, &image);
}

void place_window(GLFWwindow* window, const WindowOptions& o) {
    glfwSetWindowSizeLimits(window, std::max(1, to_pixels(o.min_width)), std::max(1, to_pixels(o.min_height)),
                            GLFW_DONT_CARE, GLFW_DONT_CARE);
    if (o.outer_pos) {
        // The restart state holds the frame's outer corner; GLFW places the client area.
        int left = 0, top = 0, right = 0, bottom = 0;
        glfwGetWindowFrameSize(window, &left, &top, &right, &bottom);
        glfwSetWindowPos(window, to_pixels((*o.outer_pos)[0]) + left, to_pixels((*o.outer_pos)[1]) + top);
    }
}

std::string gl_string(unsigned int name) {
    const auto* s = glGetString(name);
    return s != nullptr ? reinterpret_cast<const char*>(s) : "";
}

// Leaves ImGui consistent after a frame was abandoned by an exception, so the context can be
// destroyed.
void abandon_frame() {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (ctx == nullptr || !ctx->WithinFrameScope) return;
    ImGui::ErrorCheckEndFrameRecover(nullptr);
    ImGui::EndFrame();
}

// Clears `area` of a `width` × `height` framebuffer except `covered`, which the frame has filled
// already.
void clear_around(const app::PixelRectI& area, int width, int height, const std::optional<app::PixelRectI>& covered) {
    if (area.w <= 0 || area.h <= 0) return;
    if (!covered && area == app::PixelRectI{0, 0, width, height}) {
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    std::vector<app::PixelRectI> rects{area};
    if (covered) {
        const app::PixelRectI inside{covered->x - area.x, covered->y - area.y, covered->w, covered->h};
        rects = rects_around(area.w, area.h, inside);
    }
    glEnable(GL_SCISSOR_TEST);
    for (app::PixelRectI r : rects) {
        if (covered) {
            r.x += area.x;
            r.y += area.y;
        }
        // GL counts the rows from the bottom.
        glScissor(r.x, height - (r.y + r.h), r.w, r.h);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

// Whether the back buffer still holds what was drawn into it after a swap, so that a frame need
// draw only what changed: drawn with two colours in turn, it must show the second after the
// second swap (a flipping swap chain shows the first, or a buffer not yet drawn). Run before
// the window is shown.
bool back_buffer_kept_after_swap(GLFWwindow* window) {
    constexpr float kFirst[3] = {1.0f, 0.0f, 0.0f};
    constexpr float kSecond[3] = {0.25f, 0.5f, 0.75f};
    for (const float* c : {kFirst, kSecond}) {
        glClearColor(c[0], c[1], c[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glfwSwapBuffers(window);
    }
    unsigned char px[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    const auto near = [](unsigned char got, float want) { return std::abs(got - want * 255.0f) <= 2.0f; };
    return near(px[0], kSecond[0]) && near(px[1], kSecond[1]) && near(px[2], kSecond[2]);
}

}  // namespace

std::vector<app::PixelRectI> rects_around(int width, int height, app::PixelRectI covered) {
    if (width <= 0 || height <= 0) return {};
    const auto clip = [](int64_t v, int lo, int hi) {
        return static_cast<int>(std::clamp<int64_t>(v, lo, std::max(lo, hi)));
    };
    const int x0 = clip(covered.x, 0, width);
    const int y0 = clip(covered.y, 0, height);
    const int x1 = clip(int64_t{covered.x} + std::max(0, covered.w), x0, width);
    const int y1 = clip(int64_t{covered.y} + std::max(0, covered.h), y0, height);
    if (x0 == x1 || y0 == y1) return {{0, 0, width, height}};
    std::vector<app::PixelRectI> out;
    const app::PixelRectI bands[] = {
        {0, 0, width, y0}, {0, y1, width, height - y1}, {0, y0, x0, y1 - y0}, {x1, y0, width - x1, y1 - y0}};
    for (const app::PixelRectI& b : bands) {
        if (b.w > 0 && b.h > 0) out.push_back(b);
    }
    return out;
}

RunEnd run_window(const WindowOptions& options, app::AppFactory factory, app::AppInputs inputs) {
    Session s;
    bool app_created = false;
    try {
        glfwSetErrorCallback(&on_glfw_error);
        if (glfwInit() != GLFW_TRUE) {
            return {RunEndKind::EventLoopFailed, "glfwInit: " + take_glfw_error("the window system is not available")};
        }
        s.glfw = true;

        apply_window_hints(options);
        const auto size = options.inner_size.value_or(kDefaultInnerSize);
        s.window = glfwCreateWindow(std::max(1, to_pixels(size[0])), std::max(1, to_pixels(size[1])),
                                    options.title.c_str(), nullptr, nullptr);
        if (s.window == nullptr) {
            return {RunEndKind::RendererFailed, "create window: " + take_glfw_error("no OpenGL 3.3 context")};
        }
        // From here on an X error of the window's connection no longer ends the process; a
        // window that another client destroys ends the run below.
        s.presence = watch_native_window(s.window);
        glfwMakeContextCurrent(s.window);
        glfwSwapInterval(options.vsync ? 1 : 0);
        place_window(s.window, options);
        set_icon(s.window, options.icon.get());

        IMGUI_CHECKVERSION();
        s.imgui = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // The window state is read and written by window_state_file, not by the toolkit's stdio.
        io.IniFilename = nullptr;
        if (options.persistence_file) {
            load_window_state(*options.persistence_file);
            if (options.persistence_written) {
                s.ini_path = *options.persistence_file;
                io.IniSavingRate = 30.0f;
            }
        }
        s.glfw_backend = ImGui_ImplGlfw_InitForOpenGL(s.window, true);
        if (!s.glfw_backend) return {RunEndKind::RendererFailed, "ImGui GLFW backend failed to start"};
        install_window_input_callbacks(s.window, s.input_queue);
        s.input_callbacks = true;
        s.opengl_backend = ImGui_ImplOpenGL3_Init("#version 330 core");
        if (!s.opengl_backend) return {RunEndKind::RendererFailed, "OpenGL painter failed to start"};
        if (!ImGui_ImplOpenGL3_CreateDeviceObjects()) {
            return {RunEndKind::RendererFailed, "OpenGL painter: shaders or font texture could not be created"};
        }

        // A worker's wake-up is told from input by this flag (kept alive by every copy of the
        // callback a worker may still be calling).
        auto worker_woke = std::make_shared<std::atomic<bool>>(false);
        util::set_repaint_callback([worker_woke] {
            worker_woke->store(true);
            glfwPostEmptyEvent();
        });

        app::CreationContext creation{s.window, s.imgui, gl_string(GL_RENDERER), gl_string(GL_VERSION)};
        util::logger("main").info("OpenGL: {} / {}", creation.gl_renderer, creation.gl_version);
        app_created = true;
        auto handler = factory(creation, std::move(inputs));
        if (!handler) return {RunEndKind::CreatorFailed, std::move(handler).error()};
        s.handler = std::move(*handler);
        // The application installs its own fonts: upload the atlas anew.
        if (!io.Fonts->IsBuilt()) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            if (!ImGui_ImplOpenGL3_CreateFontsTexture()) {
                return {RunEndKind::RendererFailed, "OpenGL painter: the font texture could not be created"};
            }
        }
        // Each frame is compared with the one before it (frame_damage.hpp). With a software
        // renderer whose back buffer survives the swap, a frame draws only what changed; a GPU
        // draws every frame whole.
        FrameDamage damage;
        const bool partial_frames =
            app::software_renderer(creation.gl_renderer) && back_buffer_kept_after_swap(s.window);
        if (partial_frames) {
            util::logger("main").info("frames draw only what changed: the back buffer is kept after a swap");
        }
        glfwShowWindow(s.window);

        uint64_t frame = 0;
        auto last = Clock::now();
        std::optional<Clock::time_point> repaint_at = last;  // the first frame runs at once
        int settle = 0;
        int picture_settle = 0;  // frames run in a row because the picture still changed
        bool results_waiting = false;  // a worker asked for a frame to take its result
        std::optional<Clock::time_point> took_results_at;  // when the last frame that took some began
        std::optional<Clock::time_point> show_taken_at;    // the frame that shows what the last one took
        // Whether the window was destroyed from outside. GLFW ignores the window's destruction,
        // and its queries on the window then fail: each frame first asks the server whether the
        // window is still there, and a frame during which a request on it failed is its last.
        bool window_gone = false;
        for (;;) {
            const auto before = Clock::now();
            // The next frame without input: the handler's deadline, the frame that shows what the
            // last one took, and for results waiting the end of the interval since the last frame
            // that took some.
            std::optional<Clock::time_point> due = repaint_at;
            const auto sooner = [&due](Clock::time_point t) {
                if (!due || t < *due) due = t;
            };
            if (show_taken_at) sooner(*show_taken_at);
            if (results_waiting) sooner(took_results_at ? *took_results_at + kResultFrameGap : before);
            bool stream_picture = false;  // the frame only draws a stream's next picture
            if (settle > 0 || (due && *due <= before)) {
                glfwPollEvents();
                if (settle > 0) --settle;
                // Input taken in a frame run for something else (a deadline, the settle frames of
                // earlier input) gets settle frames of its own: a click that lands in the last
                // settle frame of a pointer move would otherwise have its release, and what the
                // release changes, wait for the next input.
                if (take_window_activity()) settle = kSettleFrames;
                worker_woke->store(false);
                (void)util::take_repaint_for_picture();
                if (util::take_repaint_for_result()) results_waiting = true;
            } else {
                // A result noted while the frame ran wakes the wait at once: the loop is not idle.
                if (options.on_wait && !util::result_noted()) options.on_wait(due);
                if (due) {
                    glfwWaitEventsTimeout(std::chrono::duration<double>(*due - before).count());
                } else {
                    glfwWaitEvents();
                }
                // Woken before the deadline: input, a window event or a worker's repaint. Only a
                // worker's repaint with nothing else goes without the settle frames; a wake-up
                // of unknown cause keeps them.
                const bool input = take_window_activity();
                const bool worker = worker_woke->exchange(false);
                const bool result = util::take_repaint_for_result();
                const bool picture = util::take_repaint_for_picture();
                const auto woke = Clock::now();
                const bool early = !due || woke < *due;
                if (early && (input || !worker)) settle = kSettleFrames;
                if (result) results_waiting = true;
                // Results alone, too soon after the last frame that took some: they wait for the
                // frame at the end of the interval. A video's next picture does not wait.
                if (early && result && !input && !picture && settle == 0 && took_results_at &&
                    woke < *took_results_at + kResultFrameGap) {
                    continue;
                }
                stream_picture = early && worker && !input && !result;
            }
            const FrameStart start = start_frame(s.presence.get());
            if (start == FrameStart::WindowGone) {
                window_gone = true;
                break;
            }
            if (start == FrameStart::Skipped) {
                repaint_at = Clock::now() + kSkippedFrameRetry;
                continue;
            }
            // Every frame reads every channel: this one takes whatever results are waiting, and
            // shows what the frame before it took.
            const bool takes_results = std::exchange(results_waiting, false);
            show_taken_at.reset();

            const auto now = Clock::now();
            if (takes_results) {
                // At once when no frame took any for a while; in a stream, whose frames come an
                // interval apart, an interval after this one, with what comes until then: each
                // frame of a stream shows what the one before it took, so a stream runs one frame
                // per interval.
                const bool stream = took_results_at && now - *took_results_at < 2 * kResultFrameGap;
                show_taken_at = stream ? now + kResultFrameGap : now;
                took_results_at = now;
            }
            const double delta = frame == 0 ? 0.0 : std::chrono::duration<double>(now - last).count();
            last = now;
            const bool close_asked = glfwWindowShouldClose(s.window) == GLFW_TRUE;
            app::FrameContext ctx(s.window, now, delta, frame, close_asked, &s.input_queue);

            ImGui::NewFrame();
            try {
                s.handler->update(ctx);
            } catch (...) {
                abandon_frame();
                throw;
            }
            ImGui::Render();
            int w = 0, h = 0;
            glfwGetFramebufferSize(s.window, &w, &h);
            if (s.presence != nullptr && s.presence->lost()) {
                window_gone = true;
                break;
            }
            glViewport(0, 0, w, h);
            const auto c = s.handler->clear_color();
            // The framebuffer holds premultiplied colour for the compositor.
            glClearColor(c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]);
            // What lies under the whole frame (a video copied 1:1) goes first, and the clear
            // leaves it out: a software renderer would clear those pixels only to overwrite them,
            // and a copy after drawing has begun makes it finish that drawing first.
            const std::optional<app::PixelRectI> covered = s.handler->draw_first();
            ImDrawData& draw = *ImGui::GetDrawData();
            const app::PixelRectI whole{0, 0, w, h};
            app::PixelRectI redraw = damage.next(draw, {w, h, c, covered, io.Fonts->TexID});
            if (!partial_frames) {
                redraw = whole;
            } else if (redraw != whole) {
                clip_draw_data(draw, redraw, h);
            }
            clear_around(redraw, w, h, covered);
            if (redraw.w > 0 && redraw.h > 0) ImGui_ImplOpenGL3_RenderDrawData(&draw);
            glfwSwapBuffers(s.window);
            if (options.on_frame_presented) options.on_frame_presented(now);
            if (frame == 0) {
                auto& log = util::logger("main");
                log.info("first frame presented");
                log.flush();
                if (options.on_first_frame) options.on_first_frame();
            }
            ++frame;

            if (!s.ini_path.empty()) save_window_state(s.ini_path);
            if (ctx.close_requested()) break;
            if (close_asked) glfwSetWindowShouldClose(s.window, GLFW_FALSE);  // the handler cancelled it
            repaint_at = ctx.repaint_at();
            if (imgui_needs_next_frame()) repaint_at = now;
            if (io.WantTextInput) {
                const auto blink = now + kCaretBlinkRepaint;
                if (!repaint_at || blink < *repaint_at) repaint_at = blink;
            }
            const bool next_frame_soon = settle > 0 || (show_taken_at && *show_taken_at - now <= kPictureSettleSoon) ||
                                         (repaint_at && *repaint_at - now <= kPictureSettleSoon);
            const bool settling = !next_frame_soon && !stream_picture && !damage.unchanged();
            if (settling && picture_settle < kMaxPictureSettleFrames) {
                repaint_at = now;
                ++picture_settle;
            } else {
                picture_settle = 0;
            }
        }
        if (window_gone) {
            util::logger("main").warn("the main window no longer exists: the run ends as after a close");
            return {RunEndKind::WindowGone, {}};
        }
        return {RunEndKind::Closed, {}};
    } catch (...) {
        // Before the application exists an exception belongs to setting up the window and the
        // renderer; afterwards it is a fault of the program, which another renderer would not
        // mend.
        if (app_created) return {RunEndKind::ProgramError, panic_report(std::current_exception())};
        return {RunEndKind::RendererFailed, describe_exception(std::current_exception())};
    }
}

}  // namespace qrv_main
