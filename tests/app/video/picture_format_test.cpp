// The choice of the video backdrop's pictures: which renderers shade on the CPU, the size and
// layout asked of the player there and on a GPU, and when a picture is copied 1:1.

#include "app/video/picture_format.hpp"

#include <gtest/gtest.h>

namespace app {
namespace {

using recording::PictureFormat;
using recording::PictureLayout;

TEST(VideoPictureFormat, SoftwareRenderersAreKnownByTheirName) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"LLVMPIPE", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1050/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(software_renderer(c.renderer), c.software) << c.renderer;
}

TEST(VideoPictureFormat, SoftwareAsksForTheDisplayedSizeAGpuForTheVideosOwn) {
    const struct {
        bool software;
        PixelRectI displayed;
        PictureFormat expected;
    } cases[] = {
        {true, {10, 60, 1259, 708}, {1259, 708, PictureLayout::BgraTopDown}},
        {true, {0, 0, 1, 1}, {1, 1, PictureLayout::BgraTopDown}},
        {true, {0, 0, 16384, 9216}, {16384, 9216, PictureLayout::BgraTopDown}},
        {false, {10, 60, 1259, 708}, {}},
        // Nothing to show, or more than a picture may be: the video's own size, drawn scaled.
        {true, {0, 0, 0, 708}, {}},
        {true, {0, 0, 1259, -3}, {}},
        {true, {0, 0, 16385, 9216}, {}},
    };
    for (const auto& c : cases) {
        const PictureFormat f = video_picture_format(c.software, c.displayed);
        EXPECT_EQ(f, c.expected) << c.software << " " << c.displayed.w << "x" << c.displayed.h;
        EXPECT_EQ(recording::unpack_picture_format(recording::pack_picture_format(f)), f) << "crosses to the player";
    }
}

TEST(VideoPictureFormat, OnlyAPictureMadeForTheRectangleIsCopied) {
    auto picture = [](uint32_t w, uint32_t h, PictureLayout layout) {
        recording::VideoPicture p;
        p.width = w;
        p.height = h;
        p.layout = layout;
        return p;
    };
    const PixelRectI r{40, 30, 640, 360};
    EXPECT_TRUE(copies_one_to_one(picture(640, 360, PictureLayout::BgraTopDown), r));
    EXPECT_FALSE(copies_one_to_one(picture(640, 360, PictureLayout::RgbaTopDown), r)) << "a GPU picture";
    EXPECT_FALSE(copies_one_to_one(picture(1920, 1080, PictureLayout::BgraTopDown), r)) << "made before a resize";
    EXPECT_FALSE(copies_one_to_one(picture(640, 361, PictureLayout::BgraTopDown), r));
    EXPECT_FALSE(copies_one_to_one(picture(0, 0, PictureLayout::BgraTopDown), {0, 0, 0, 0}));
}

}  // namespace
}  // namespace app
