// X11 backend of the REC bar: an override-redirect window (no window manager decoration, never
// focused) kept above other windows, painted with Xlib rectangles and Xft text.

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>
#include <string>

#include "platform/linux/x11_error_trap.hpp"
#include "screen-recorder/src/recording_overlay.hpp"

namespace util::recording_overlay {
namespace {

constexpr const char* kName = "Quorvalen_RecOverlay";
constexpr const char* kFont = "DejaVu Sans:bold:pixelsize=16";
constexpr const char* kEllipsis = "\u2026";

struct Bar {
    Display* dpy = nullptr;
    Window win = 0;
    Visual* visual = nullptr;
    Colormap colormap = 0;
    GC gc = nullptr;
    XftDraw* draw = nullptr;
    XftFont* font = nullptr;
    XftColor background{}, red{}, white{};
    int width = kRecWidth;
};

std::mutex g_window_mutex;  // guards g_bar
Bar* g_bar = nullptr;
std::mutex g_text_mutex;    // guards g_message
std::string g_message;

XftColor make_color(const Bar& b, unsigned short r, unsigned short g, unsigned short bl) {
    XRenderColor rc{static_cast<unsigned short>(r * 257), static_cast<unsigned short>(g * 257),
                    static_cast<unsigned short>(bl * 257), 0xffff};
    XftColor c{};
    XftColorAllocValue(b.dpy, b.visual, b.colormap, &rc, &c);
    return c;
}

void destroy(Bar* b) {
    if (!b) return;
    if (b->font) XftFontClose(b->dpy, b->font);
    if (b->draw) XftDrawDestroy(b->draw);
    for (XftColor* c : {&b->background, &b->red, &b->white}) XftColorFree(b->dpy, b->visual, b->colormap, c);
    if (b->gc) XFreeGC(b->dpy, b->gc);
    if (b->win) XDestroyWindow(b->dpy, b->win);
    XSync(b->dpy, False);
    delete b;
}

// One connection serves every bar the process shows. Closing and reopening connections while
// Xft and XRender keep per-display state could leave a later bar waiting for a reply forever.
// The connection stays open until the process ends, and so does the watch of its errors, which
// is never destroyed: a bar still drawn while the process exits may yet get an error.
Display* bar_display() {
    static Display* const dpy = XOpenDisplay(nullptr);
    // X errors of this connection (a bar whose window went meanwhile) must not end the process.
    [[maybe_unused]] static const auto* const errors_dropped = new platform::x11::X11ErrorWatch(dpy);
    return dpy;
}

Bar* create() {
    Display* dpy = bar_display();
    if (!dpy) return nullptr;
    auto* b = new Bar();
    b->dpy = dpy;
    const int screen = DefaultScreen(dpy);
    b->visual = DefaultVisual(dpy, screen);
    b->colormap = DefaultColormap(dpy, screen);
    b->background = make_color(*b, 30, 30, 30);
    b->red = make_color(*b, 229, 57, 53);
    b->white = make_color(*b, 255, 255, 255);

    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = b->background.pixel;
    attrs.event_mask = ExposureMask | ButtonPressMask;
    b->win = XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, kRecWidth, kHeight, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
    if (!b->win) {
        destroy(b);
        return nullptr;
    }
    XStoreName(dpy, b->win, kName);
    XClassHint cls{const_cast<char*>(kName), const_cast<char*>(kName)};
    XSetClassHint(dpy, b->win, &cls);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = False;  // never take the keyboard focus
    XSetWMHints(dpy, b->win, &hints);
    Atom above = XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False);
    XChangeProperty(dpy, b->win, XInternAtom(dpy, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&above), 1);
    b->gc = XCreateGC(dpy, b->win, 0, nullptr);
    b->draw = XftDrawCreate(dpy, b->win, b->visual, b->colormap);
    b->font = XftFontOpenName(dpy, screen, kFont);
    return b;
}

int text_width(const Bar& b, const std::string& s) {
    XGlyphInfo ext{};
    XftTextExtentsUtf8(b.dpy, b.font, reinterpret_cast<const FcChar8*>(s.data()), static_cast<int>(s.size()), &ext);
    return ext.xOff;
}

// The text cut at a character boundary with an ellipsis so that it fits `room` pixels.
std::string fit(const Bar& b, const std::string& text, int room) {
    if (text_width(b, text) <= room) return text;
    std::string s = text;
    while (!s.empty()) {
        do {
            s.pop_back();
        } while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80);
        if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();  // a dangling lead byte
        if (text_width(b, s + kEllipsis) <= room) return s + kEllipsis;
    }
    return kEllipsis;
}

void paint(Bar& b) {
    const bool message = message_mode.load();
    XSetForeground(b.dpy, b.gc, b.background.pixel);
    XFillRectangle(b.dpy, b.win, b.gc, 0, 0, static_cast<unsigned>(b.width), kHeight);
    std::string text;
    int left = 0;
    if (!message) {
        XSetForeground(b.dpy, b.gc, b.red.pixel);
        XFillRectangle(b.dpy, b.win, b.gc, 4, 4, 24, 24);
        XSetForeground(b.dpy, b.gc, b.white.pixel);
        XFillRectangle(b.dpy, b.win, b.gc, 11, 11, 10, 10);
        text = rec_text(elapsed_seconds.load(), fps_tenths.load());
        left = 36;
    } else {
        std::lock_guard lock(g_text_mutex);
        text = g_message;
    }
    if (b.font && !text.empty()) {
        const int room = b.width - left;
        if (message) text = fit(b, text, room);
        const int w = text_width(b, text);
        const int x = message ? left + (room - w) / 2 : left;
        const int baseline = (kHeight + b.font->ascent - b.font->descent) / 2;
        XftDrawStringUtf8(b.draw, &b.white, b.font, x, baseline, reinterpret_cast<const FcChar8*>(text.data()),
                          static_cast<int>(text.size()));
    }
    XFlush(b.dpy);
}

}  // namespace

void show(int32_t x, int32_t y) {
    std::lock_guard lock(g_window_mutex);
    if (!g_bar) g_bar = create();
    if (!g_bar) return;  // tried again on the next call
    Bar& b = *g_bar;
    b.width = message_mode.load() ? kMessageWidth : kRecWidth;
    XMoveResizeWindow(b.dpy, b.win, x, y, static_cast<unsigned>(b.width), kHeight);
    XMapRaised(b.dpy, b.win);
    paint(b);
    XSync(b.dpy, False);  // the bar is on screen when show() returns
}

void show_message(std::string_view text, int32_t x, int32_t y) {
    {
        std::lock_guard lock(g_text_mutex);
        if (g_message != text) g_message = std::string(text);
    }
    message_mode.store(true);
    show(x, y);
}

void close() {
    message_mode.store(false);
    std::lock_guard lock(g_window_mutex);
    destroy(std::exchange(g_bar, nullptr));
}

void pump_events() {
    std::lock_guard lock(g_window_mutex);
    if (!g_bar) return;
    Bar& b = *g_bar;
    bool repaint = false;
    while (XPending(b.dpy) > 0) {
        XEvent ev;
        XNextEvent(b.dpy, &ev);
        if (ev.type == Expose && ev.xexpose.count == 0) {
            repaint = true;
        } else if (ev.type == ButtonPress && ev.xbutton.button == Button1 && !message_mode.load() &&
                   hits_stop_square(ev.xbutton.x, ev.xbutton.y)) {
            stop_clicked.store(true, std::memory_order_release);
        }
    }
    if (repaint) paint(b);
}

}  // namespace util::recording_overlay
