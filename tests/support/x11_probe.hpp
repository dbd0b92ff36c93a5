/*
 * Holds one Xlib connection, opened on construction, and works on the windows directly under the
 * root. A scan copies each visible window's properties into plain values, and waiting repeats that
 * scan until a caller's predicate accepts one. The id found this way is then used to send the
 * window synthetic close or key events, which its program handles in its own time.
 */
#pragma once
// Test helper: finds top-level windows on the test display and closes them the way a window
// manager would.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Xlib defines macros such as Status, None and Bool: include this after the project headers.

namespace test_x11 {

// A snapshot from one scan: it does not follow later changes, and the window behind the id may
// already be gone.
struct TopWindow {
    unsigned long id = 0;
    std::string name;      // _NET_WM_NAME, else WM_NAME
    std::string instance;  // WM_CLASS instance name
    std::string klass;     // WM_CLASS class name
    pid_t pid = 0;         // _NET_WM_PID, 0 when not set
    int width = 0;
    int height = 0;
};

// Not copyable, because the destructor closes the connection and a copy would close it a second
// time.
class Probe {
public:
    Probe();
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Must be true before request_close or press_key is called; windows() merely returns an empty
    // list without a connection.
    [[nodiscard]] bool connected() const { return dpy_ != nullptr; }
    // Mapped children of the root window.
    [[nodiscard]] std::vector<TopWindow> windows();
    // Polls until a window matches or the time is up.
    [[nodiscard]] std::optional<TopWindow> wait_for(const std::function<bool(const TopWindow&)>& match,
                                                    std::chrono::milliseconds timeout);
    // Sends WM_DELETE_WINDOW, as the close button of a window manager does.
    void request_close(unsigned long window);
    // Sends a key press and release of `keysym` to the window.
    void press_key(unsigned long window, unsigned long keysym);

private:
    Display* dpy_ = nullptr;
};

namespace detail {

// Empty when the property is missing, has another type or is not made of 8-bit units. The length
// of 4096 counts 32-bit units, so at most 16384 bytes are read.
inline std::string text_property(Display* dpy, Window w, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 4096, False, type, &actual, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        if (format == 8) out.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return out;
}

inline pid_t pid_property(Display* dpy, Window w) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &actual,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
        // Xlib hands out format 32 items as C longs, 8 bytes each on 64-bit Linux, hence the read
        // through long*.
        if (format == 32 && count == 1) pid = static_cast<pid_t>(*reinterpret_cast<long*>(data));
        XFree(data);
    }
    return pid;
}

// Windows may vanish while they are inspected; their errors are expected.
inline int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace detail

inline Probe::Probe() {
    // Reads DISPLAY at this moment, so a private display must be set up before the probe is
    // constructed.
    dpy_ = XOpenDisplay(nullptr);
    // Xlib's default handler ends the process on an error such as BadWindow. The handler is
    // process-wide and stays installed after the probe is destroyed.
    if (dpy_ != nullptr) XSetErrorHandler(&detail::ignore_errors);
}

inline Probe::~Probe() {
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
}

inline std::vector<TopWindow> Probe::windows() {
    std::vector<TopWindow> out;
    if (dpy_ == nullptr) return out;
    Window root = DefaultRootWindow(dpy_), parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(dpy_, root, &root, &parent, &children, &n) == 0) return out;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes attrs{};
        // A window destroyed since XQueryTree fails here and is skipped. IsViewable also leaves
        // out unmapped windows.
        if (XGetWindowAttributes(dpy_, children[i], &attrs) == 0 || attrs.map_state != IsViewable) continue;
        TopWindow t;
        t.id = children[i];
        t.width = attrs.width;
        t.height = attrs.height;
        t.name = detail::text_property(dpy_, children[i], "_NET_WM_NAME", XInternAtom(dpy_, "UTF8_STRING", False));
        if (t.name.empty()) t.name = detail::text_property(dpy_, children[i], "WM_NAME", XA_STRING);
        XClassHint cls{};
        if (XGetClassHint(dpy_, children[i], &cls) != 0) {
            if (cls.res_name != nullptr) t.instance = cls.res_name;
            if (cls.res_class != nullptr) t.klass = cls.res_class;
            // Both strings were allocated by Xlib and have been copied above.
            XFree(cls.res_name);
            XFree(cls.res_class);
        }
        t.pid = detail::pid_property(dpy_, children[i]);
        out.push_back(std::move(t));
    }
    if (children != nullptr) XFree(children);
    return out;
}

inline std::optional<TopWindow> Probe::wait_for(const std::function<bool(const TopWindow&)>& match,
                                         std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Scans at least once, even with a zero timeout. With 60 ms and quick scans it looks at about
    // 0, 25 and 50 ms, then gives up after the sleep that ends near 75.
    do {
        for (const auto& w : windows()) {
            if (match(w)) return w;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

inline void Probe::request_close(unsigned long window) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(dpy_, window, False, NoEventMask, &ev);
    // The event may still sit in Xlib's output buffer, and no later call is certain to push it
    // out.
    XFlush(dpy_);
}

inline void Probe::press_key(unsigned long window, unsigned long keysym) {
    XEvent ev{};
    ev.xkey.type = KeyPress;
    ev.xkey.window = window;
    ev.xkey.root = DefaultRootWindow(dpy_);
    ev.xkey.display = dpy_;
    // The modifier state stays 0, so only the key itself is conveyed: XK_A usually maps to the
    // same keycode as XK_a and arrives as an unshifted a.
    ev.xkey.keycode = XKeysymToKeycode(dpy_, keysym);
    ev.xkey.same_screen = True;
    XSendEvent(dpy_, window, True, KeyPressMask, &ev);
    ev.xkey.type = KeyRelease;
    XSendEvent(dpy_, window, True, KeyReleaseMask, &ev);
    XFlush(dpy_);
}

}  // namespace test_x11
