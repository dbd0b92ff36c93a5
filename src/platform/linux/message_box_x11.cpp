// The error message box on plain Xlib with Xft text: one window, an error sign, the text
// wrapped to a fixed width and an OK button.
#include "platform/message_box.hpp"

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "util/utf8.hpp"

namespace platform {

namespace {

constexpr int kPad = 16;
constexpr int kIconSize = 32;
constexpr int kMaxTextWidth = 560;
constexpr int kMinTextWidth = 200;
// Keeps a very long message from making the window grow without limit; lines past this are
// dropped.
constexpr size_t kMaxLines = 40;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 28;

// Geometry in window pixels, computed once by make_layout before the window exists. Painting, hit
// testing and the size hints all read it, so the drawn button and the clickable area agree.
struct Layout {
    std::vector<std::string> lines;
    int text_width = 0;
    int line_height = 0;
    int width = 0;
    int height = 0;
    int button_x = 0;
    int button_y = 0;
};

// Owns the X resources of one message window on a connection it only borrows. Call open first, and
// run only if open returned true; the destructor frees whatever open got as far as creating.
class Box {
public:
    explicit Box(Display* dpy) : dpy_(dpy), screen_(DefaultScreen(dpy)) {}
    ~Box() { release(); }
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    // The order matters: the font is needed to measure the text, the measured layout gives the
    // window its size, and the window must exist before the Xft drawable and the GC. False means
    // that neither font name could be opened, and then no window has been made.
    bool open(std::string_view caption, std::string_view text) {
        font_ = XftFontOpenName(dpy_, screen_, "DejaVu Sans-10");
        if (font_ == nullptr) font_ = XftFontOpenName(dpy_, screen_, "sans-10");
        if (font_ == nullptr) return false;
        layout_ = make_layout(util::utf8::decode_lossy(text));

        const int sw = DisplayWidth(dpy_, screen_);
        const int sh = DisplayHeight(dpy_, screen_);
        // Centred on the screen; a window larger than the screen starts at 0 rather than at a
        // negative position that would hide its top left corner.
        const int x = std::max(0, (sw - layout_.width) / 2);
        const int y = std::max(0, (sh - layout_.height) / 2);
        XSetWindowAttributes attrs{};
        attrs.background_pixel = rgb(0xf0, 0xf0, 0xf0);
        attrs.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
        window_ = XCreateWindow(dpy_, RootWindow(dpy_, screen_), x, y, static_cast<unsigned>(layout_.width),
                                static_cast<unsigned>(layout_.height), 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWBackPixel | CWEventMask, &attrs);
        // Done before mapping, because window managers read the type, state and size hints when
        // the window is mapped.
        set_properties(caption, x, y);
        visual_ = DefaultVisual(dpy_, screen_);
        colormap_ = DefaultColormap(dpy_, screen_);
        draw_ = XftDrawCreate(dpy_, window_, visual_, colormap_);
        XRenderColor black{0, 0, 0, 0xffff};
        XftColorAllocValue(dpy_, visual_, colormap_, &black, &text_colour_);
        colour_allocated_ = true;
        gc_ = XCreateGC(dpy_, window_, 0, nullptr);
        XMapRaised(dpy_, window_);
        XFlush(dpy_);
        return true;
    }

    // Blocks until the user dismisses the box by key, button or window manager, or the window is
    // destroyed from outside. Painting happens only here, on Expose, so nothing is drawn before
    // this runs.
    void run() {
        bool pressed_on_button = false;
        for (;;) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            switch (ev.type) {
                case Expose:
                    // A count above 0 says that more Expose events of the same series follow;
                    // painting on the last one redraws the whole window once.
                    if (ev.xexpose.count == 0) paint();
                    break;
                case KeyPress: {
                    const KeySym sym = XLookupKeysym(&ev.xkey, 0);
                    if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_Escape || sym == XK_space) return;
                    break;
                }
                case ButtonPress:
                    // A click counts only when the left button goes down and up on OK, so dragging
                    // off the button before letting go cancels it.
                    pressed_on_button = ev.xbutton.button == Button1 && on_button(ev.xbutton.x, ev.xbutton.y);
                    break;
                case ButtonRelease:
                    if (pressed_on_button && on_button(ev.xbutton.x, ev.xbutton.y)) return;
                    pressed_on_button = false;
                    break;
                case ClientMessage:
                    if (static_cast<Atom>(ev.xclient.data.l[0]) == wm_delete_) return;
                    break;
                case DestroyNotify:
                    if (ev.xdestroywindow.window == window_) {
                        // The window is already gone, so the id is cleared to keep release from
                        // destroying it a second time.
                        window_ = 0;
                        return;
                    }
                    break;
                default:
                    break;
            }
        }
    }

private:
    unsigned long rgb(unsigned r, unsigned g, unsigned b) {
        XColor c{};
        // X colour channels have 16 bits. Multiplying by 257 repeats the byte, so 0xff becomes
        // 0xffff and 0xf0 becomes 0xf0f0.
        c.red = static_cast<unsigned short>(r * 257);
        c.green = static_cast<unsigned short>(g * 257);
        c.blue = static_cast<unsigned short>(b * 257);
        c.flags = DoRed | DoGreen | DoBlue;
        // With no colour cell to be had, white stands in, so callers always get a usable pixel
        // value.
        if (XAllocColor(dpy_, DefaultColormap(dpy_, screen_), &c) == 0) return WhitePixel(dpy_, screen_);
        return c.pixel;
    }

    // Returns the pen advance, not the inked width, so blanks at the end of the string count too.
    int text_width(const std::string& s) {
        XGlyphInfo info{};
        XftTextExtentsUtf8(dpy_, font_, reinterpret_cast<const FcChar8*>(s.data()), static_cast<int>(s.size()), &info);
        return info.xOff;
    }

    // Splits at line breaks, then wraps each line at blanks so that no line is wider than the
    // text column; a single word wider than the column is cut at a character boundary.
    Layout make_layout(const std::string& text) {
        Layout l;
        l.line_height = font_->ascent + font_->descent + 2;
        size_t start = 0;
        // The comparison includes text.size() so that empty text still gives one empty line, and a
        // text ending in a line break gives an empty last line.
        while (start <= text.size() && l.lines.size() < kMaxLines) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::replace(line.begin(), line.end(), '\t', ' ');
            wrap_into(line, l.lines);
            start = end + 1;
        }
        // The loop checks the limit only between source lines, and wrapping one of them can add
        // several, so the surplus is cut here.
        if (l.lines.size() > kMaxLines) l.lines.resize(kMaxLines);
        for (const auto& s : l.lines) l.text_width = std::max(l.text_width, text_width(s));
        // The lower bound leaves room for the button under a short message. The upper bound covers
        // a single character wider than the column, which wrapping cannot split.
        l.text_width = std::clamp(l.text_width, kMinTextWidth, kMaxTextWidth);
        const int text_height = static_cast<int>(l.lines.size()) * l.line_height;
        // With the minimum text width of 200 this is 16 + 32 + 16 + 200 + 16 = 280, and the button
        // starts at 280 - 16 - 88 = 176.
        l.width = kPad + kIconSize + kPad + l.text_width + kPad;
        // Text shorter than the icon still reserves the icon's 32 pixels: one such line gives 16 +
        // 32 + 16 + 28 + 16 = 108, with the button at y = 64.
        l.height = kPad + std::max(text_height, kIconSize) + kPad + kButtonHeight + kPad;
        l.button_x = l.width - kPad - kButtonWidth;
        l.button_y = l.height - kPad - kButtonHeight;
        return l;
    }

    // Appends at least one entry, even for an empty line, so blank lines in the message keep their
    // height.
    void wrap_into(const std::string& line, std::vector<std::string>& out) {
        std::string rest = line;
        while (text_width(rest) > kMaxTextWidth) {
            // Longest prefix that fits, preferably ending before a blank.
            size_t fit = 0;
            // Only whole UTF-8 characters are measured; a prefix ending inside one would not be
            // valid text for Xft.
            for (size_t i = 1; i <= rest.size(); ++i) {
                if (!util::utf8::is_char_boundary(rest, i)) continue;
                if (text_width(rest.substr(0, i)) > kMaxTextWidth) break;
                fit = i;
            }
            // Not even the first character fits. It is taken anyway, because an empty cut would
            // leave the rest unchanged and the loop would never end.
            if (fit == 0) fit = util::utf8::ceil_char_boundary(rest, 1);
            // The search includes index fit itself, so a word ending exactly at the limit stays
            // whole. In "aaa bbb ccc", fit 7 finds the blank at 7 and gives "aaa bbb"; fit 6 goes
            // back to the blank at 3 and gives "aaa".
            size_t cut = rest.rfind(' ', fit);
            if (cut == std::string::npos || cut == 0) cut = fit;
            out.push_back(rest.substr(0, cut));
            // The blanks at the break are dropped, so the next line does not start indented.
            size_t next = cut;
            while (next < rest.size() && rest[next] == ' ') ++next;
            rest.erase(0, next);
        }
        out.push_back(rest);
    }

    void set_properties(std::string_view caption, int x, int y) {
        const std::string title(caption);
        XStoreName(dpy_, window_, title.c_str());
        const Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
        // XStoreName sets the older title property, whose encoding is not UTF-8; window managers
        // that know this one prefer it and show other scripts correctly.
        XChangeProperty(dpy_, window_, XInternAtom(dpy_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        XClassHint cls{};
        std::string res_name = "quorvalen-message";
        std::string res_class = "Quorvalen";
        cls.res_name = res_name.data();
        cls.res_class = res_class.data();
        XSetClassHint(dpy_, window_, &cls);
        // Xlib takes property data of format 32 as an array of C long, even where long has 64
        // bits. An int here would make it read past the variable.
        const long pid = static_cast<long>(getpid());
        XChangeProperty(dpy_, window_, XInternAtom(dpy_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        const Atom dialog = XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        XChangeProperty(dpy_, window_, XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&dialog), 1);
        const Atom above = XInternAtom(dpy_, "_NET_WM_STATE_ABOVE", False);
        XChangeProperty(dpy_, window_, XInternAtom(dpy_, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&above), 1);
        // Asks the window manager to send a ClientMessage when the user closes the window, which
        // run compares with this atom. Without it, closing could cut the whole X connection.
        wm_delete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(dpy_, window_, &wm_delete_, 1);
        XSizeHints* hints = XAllocSizeHints();
        if (hints != nullptr) {
            hints->flags = PPosition | PMinSize | PMaxSize;
            hints->x = x;
            hints->y = y;
            // Equal minimum and maximum sizes make the window fixed, as the layout is never
            // recomputed.
            hints->min_width = hints->max_width = layout_.width;
            hints->min_height = hints->max_height = layout_.height;
            XSetWMNormalHints(dpy_, window_, hints);
            XFree(hints);
        }
    }

    bool on_button(int x, int y) const {
        return x >= layout_.button_x && x < layout_.button_x + kButtonWidth && y >= layout_.button_y &&
               y < layout_.button_y + kButtonHeight;
    }

    void draw_text(const std::string& s, int x, int baseline) {
        XftDrawStringUtf8(draw_, &text_colour_, font_, x, baseline, reinterpret_cast<const FcChar8*>(s.data()),
                          static_cast<int>(s.size()));
    }

    void paint() {
        XClearWindow(dpy_, window_);
        // Error sign: a red disc with a white cross.
        XSetForeground(dpy_, gc_, rgb(0xc6, 0x28, 0x28));
        // Xlib arc angles are in 1/64 degree, so this is a full circle.
        XFillArc(dpy_, window_, gc_, kPad, kPad, kIconSize, kIconSize, 0, 360 * 64);
        XSetForeground(dpy_, gc_, WhitePixel(dpy_, screen_));
        XSetLineAttributes(dpy_, gc_, 3, LineSolid, CapRound, JoinRound);
        const int a = kPad + 10;
        const int b = kPad + kIconSize - 10;
        XDrawLine(dpy_, window_, gc_, a, a, b, b);
        XDrawLine(dpy_, window_, gc_, a, b, b, a);

        const int text_x = kPad + kIconSize + kPad;
        // Xft places text by its baseline, so the first line is moved down by the ascent to keep
        // its top at the padding.
        int baseline = kPad + font_->ascent;
        for (const auto& line : layout_.lines) {
            draw_text(line, text_x, baseline);
            baseline += layout_.line_height;
        }

        XSetLineAttributes(dpy_, gc_, 1, LineSolid, CapButt, JoinMiter);
        XSetForeground(dpy_, gc_, rgb(0xfd, 0xfd, 0xfd));
        XFillRectangle(dpy_, window_, gc_, layout_.button_x, layout_.button_y, kButtonWidth, kButtonHeight);
        XSetForeground(dpy_, gc_, rgb(0x70, 0x70, 0x70));
        // XDrawRectangle covers one pixel more than the given width and height; the -1 keeps the
        // outline inside the filled area.
        XDrawRectangle(dpy_, window_, gc_, layout_.button_x, layout_.button_y, kButtonWidth - 1, kButtonHeight - 1);
        const std::string ok = "OK";
        const int ok_x = layout_.button_x + (kButtonWidth - text_width(ok)) / 2;
        // Centres the ascent and descent around the middle. With ascent 12 and descent 3 the
        // baseline is (28 + 12 - 3) / 2 = 18, so the text spans 6 to 21 of the 28 pixels.
        const int ok_y = layout_.button_y + (kButtonHeight + font_->ascent - font_->descent) / 2;
        draw_text(ok, ok_x, ok_y);
        XFlush(dpy_);
    }

    // Each resource is checked on its own because open can return early. The flush sends the
    // requests while the connection is still open.
    void release() {
        if (gc_ != nullptr) XFreeGC(dpy_, gc_);
        if (colour_allocated_) XftColorFree(dpy_, visual_, colormap_, &text_colour_);
        if (draw_ != nullptr) XftDrawDestroy(draw_);
        if (font_ != nullptr) XftFontClose(dpy_, font_);
        if (window_ != 0) XDestroyWindow(dpy_, window_);
        XFlush(dpy_);
    }

    Display* dpy_;
    int screen_;
    Window window_ = 0;
    XftFont* font_ = nullptr;
    XftDraw* draw_ = nullptr;
    XftColor text_colour_{};
    // XftColor has no null value to test, so this flag tells release whether there is a colour to
    // free.
    bool colour_allocated_ = false;
    Visual* visual_ = nullptr;
    Colormap colormap_ = 0;
    GC gc_ = nullptr;
    Atom wm_delete_ = 0;
    Layout layout_;
};

}  // namespace

// Uses a connection of its own and returns only after the box is dismissed. False means that
// nothing was shown, for want of a display or a font.
bool show_error_box(std::string_view caption, std::string_view text) {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) return false;
    bool shown = false;
    {
        // The inner scope destroys the box before XCloseDisplay, as its destructor still sends
        // requests on this connection.
        Box box(dpy);
        if (box.open(caption, text)) {
            box.run();
            shown = true;
        }
    }
    XCloseDisplay(dpy);
    return shown;
}

}  // namespace platform
