// X11 backend of the screen capture: the root window read through a shared-memory image
// (XShmGetImage), or with a plain XGetSubImage when the server has no MIT-SHM extension or
// the segment cannot be attached (a remote display); monitors from XRandR 1.5.

// util/result.hpp first: Xlib defines a macro named Status.
#include "platform/screen_capture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/linux/x11_capture_image.hpp"
#include "platform/linux/x11_error_trap.hpp"
#include "platform/linux/x11_monitors.hpp"

namespace platform {
namespace {

using x11::CaptureImage;
using x11::X11ErrorTrap;

// Where a channel sits in a 32-bit pixel, from the visual's mask (8 bits per channel).
struct Channel {
    int shift = 0;
    bool ok = false;
};

Channel channel_of(unsigned long mask) {
    if (mask == 0) return {};
    const int shift = std::countr_zero(mask);
    return {shift, (mask >> shift) == 0xff && shift <= 24};
}

class X11Grabber final : public ScreenGrabber {
public:
    X11Grabber(Display* dpy, GrabMethod method) : dpy_(dpy), method_(method) {
        screen_ = DefaultScreen(dpy_);
        root_ = RootWindow(dpy_, screen_);
        visual_ = DefaultVisual(dpy_, screen_);
        depth_ = DefaultDepth(dpy_, screen_);
        red_ = channel_of(visual_->red_mask);
        green_ = channel_of(visual_->green_mask);
        blue_ = channel_of(visual_->blue_mask);
        shm_ok_ = method_ == GrabMethod::Auto && XShmQueryExtension(dpy_);
    }

    ~X11Grabber() override {
        {
            X11ErrorTrap trap(dpy_);
            image_.reset();
        }
        XCloseDisplay(dpy_);
    }

    std::optional<std::vector<ScreenRect>> monitors() override {
        const ScreenRect screen = whole_screen();
        std::vector<ScreenRect> out;
        X11ErrorTrap trap(dpy_);
        if (auto listed = x11::randr_monitors(dpy_)) {
            for (const x11::RandrMonitor& m : *listed) {
                // Monitors always lie on the screen; clipping keeps a copy inside the root window
                // even if a server reports otherwise.
                if (auto r = intersect(ScreenRect{m.x, m.y, m.width, m.height}, screen)) out.push_back(*r);
            }
        }
        if (out.empty()) out.push_back(screen);
        return out;
    }

    std::optional<CapturedImage> grab(const ScreenRect& area) override {
        if (area.width == 0 || area.height == 0) return std::nullopt;
        if (!red_.ok || !green_.ok || !blue_.ok) return std::nullopt;
        if (intersect(area, whole_screen()) != area) return std::nullopt;
        X11ErrorTrap trap(dpy_);
        if (!ensure_image(area.width, area.height, trap)) return std::nullopt;
        const bool ok = image_.grab(root_, area.x, area.y);
        if (trap.sync_and_take() != 0 || !ok) return std::nullopt;
        const XImage* xi = image_.image();
        if (xi->bits_per_pixel != 32) return std::nullopt;
        CapturedImage out;
        out.width = area.width;
        out.height = area.height;
        out.rgba.resize(static_cast<size_t>(area.width) * area.height * 4);
        convert(*xi, out.rgba.data());
        return out;
    }

private:
    ScreenRect whole_screen() const {
        return ScreenRect{0, 0, static_cast<uint32_t>(DisplayWidth(dpy_, screen_)),
                          static_cast<uint32_t>(DisplayHeight(dpy_, screen_))};
    }

    // Keeps the image of the last size; a new size makes a new one.
    bool ensure_image(uint32_t width, uint32_t height, X11ErrorTrap& trap) {
        if (image_.valid() && static_cast<uint32_t>(image_.image()->width) == width &&
            static_cast<uint32_t>(image_.image()->height) == height) {
            return true;
        }
        image_.reset();
        if (shm_ok_ && image_.create_shared(dpy_, visual_, depth_, width, height, trap)) return true;
        return image_.create_plain(dpy_, visual_, depth_, width, height);
    }

    // Server pixels to R, G, B, 255. The usual layout (red in bits 16..23, blue in 0..7, as
    // on every TrueColor visual of depth 24 here) takes the fast path.
    void convert(const XImage& xi, uint8_t* dst) const {
        const size_t width = static_cast<size_t>(xi.width);
        const bool native = xi.byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
        const bool usual = native && red_.shift == 16 && green_.shift == 8 && blue_.shift == 0 &&
                           std::endian::native == std::endian::little;
        for (int y = 0; y < xi.height; ++y) {
            const auto* row = reinterpret_cast<const uint8_t*>(xi.data) + static_cast<size_t>(y) * xi.bytes_per_line;
            uint8_t* out = dst + static_cast<size_t>(y) * width * 4;
            if (usual) {
                convert_row_bgrx(row, out, width);
                continue;
            }
            for (size_t i = 0; i < width; ++i) {
                uint32_t p = 0;
                std::memcpy(&p, row + i * 4, 4);
                if (!native) p = __builtin_bswap32(p);
                out[i * 4 + 0] = static_cast<uint8_t>(p >> red_.shift);
                out[i * 4 + 1] = static_cast<uint8_t>(p >> green_.shift);
                out[i * 4 + 2] = static_cast<uint8_t>(p >> blue_.shift);
                out[i * 4 + 3] = 255;
            }
        }
    }

    // B, G, R, X bytes to R, G, B, 255; written so that the compiler vectorises it.
    static void convert_row_bgrx(const uint8_t* src, uint8_t* dst, size_t width) {
        for (size_t i = 0; i < width; ++i) {
            uint32_t p;
            std::memcpy(&p, src + i * 4, 4);
            const uint32_t q = ((p >> 16) & 0xffu) | (p & 0xff00u) | ((p & 0xffu) << 16) | 0xff000000u;
            std::memcpy(dst + i * 4, &q, 4);
        }
    }

    Display* dpy_;
    GrabMethod method_;
    int screen_ = 0;
    Window root_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    Channel red_, green_, blue_;
    bool shm_ok_ = false;
    CaptureImage image_;
};

}  // namespace

util::Result<std::unique_ptr<ScreenGrabber>> open_screen_grabber(GrabMethod method) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        const char* name = std::getenv("DISPLAY");
        return util::fail("open display {:?}", name ? name : "");
    }
    return std::unique_ptr<ScreenGrabber>(std::make_unique<X11Grabber>(dpy, method));
}

}  // namespace platform
