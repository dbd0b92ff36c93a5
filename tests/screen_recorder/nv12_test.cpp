/*
 * Checks the BGRA to NV12 conversion against integer formulas and hand-worked values. Small images
 * go through the whole converter, with padded rows on both sides to reveal reads and writes beyond
 * the picture. The block kernels are also called directly, first over all 24-bit colours and then
 * on mixed blocks where their outputs must be identical. The AVX2 kernel takes part when the
 * processor has it.
 */
#include "screen-recorder/src/nv12.hpp"
#include "screen-recorder/src/nv12_kernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace screen_recorder {
namespace {

struct Rgb {
    uint8_t r, g, b;
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kCyan{0, 255, 255};  // the opposite of red: equally saturated, opposite chroma
constexpr Rgb kGrey{128, 128, 128};

// Exact integer references of the BT.601 formulas, rounded half up.
int ref_y(Rgb c) { return (257 * c.r + 504 * c.g + 98 * c.b + 16'500) / 1000; }
// The 500 in 128,500 does the rounding. The sum stays positive, at least 128,500 − 439 × 255 =
// 16,555, so integer division rounds down as intended. Red gives (−37,740 + 128,500) / 1000 = 90.
int ref_u(Rgb c) { return (-148 * c.r - 291 * c.g + 439 * c.b + 128'500) / 1000; }
int ref_v(Rgb c) { return (439 * c.r - 368 * c.g - 71 * c.b + 128'500) / 1000; }

// An image with a padded stride whose padding holds saturated red, which must never leak in.
struct Image {
    uint32_t w, h;
    // Two extra pixels a row. It is declared before px because px is sized from it, and members
    // are initialised in declaration order.
    size_t stride;
    std::vector<uint8_t> px;
    Image(uint32_t w_, uint32_t h_) : w(w_), h(h_), stride(4 * w_ + 8), px(stride * h_, 0) {
        for (uint32_t y = 0; y < h; ++y) {
            for (size_t k = 4 * w; k + 3 < stride; k += 4) {
                px[y * stride + k + 2] = 255;  // red in the padding
            }
        }
    }
    void set(uint32_t x, uint32_t y, Rgb c) {
        uint8_t* p = &px[y * stride + 4 * x];
        p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
    }
};

struct Out {
    uint32_t w, h;
    // Strides exceed the row widths, and the buffers start as 0xEE so that stray writes show.
    // Chroma sizes round up: width 3 has two blocks, giving a uv_stride of 2 × 2 + 6 = 10 and a
    // y_stride of 8.
    size_t y_stride, uv_stride;
    std::vector<uint8_t> y, uv;
    Out(uint32_t w_, uint32_t h_)
        : w(w_), h(h_), y_stride(w_ + 5), uv_stride(2 * ((w_ + 1) / 2) + 6),
          y(y_stride * h_, 0xEE), uv(uv_stride * ((h_ + 1) / 2), 0xEE) {}
    uint8_t Y(uint32_t x, uint32_t yy) const { return y[yy * y_stride + x]; }
    // Takes block coordinates, not pixels; U comes before V.
    std::array<int, 2> UV(uint32_t bx, uint32_t by) const {
        return {uv[by * uv_stride + 2 * bx], uv[by * uv_stride + 2 * bx + 1]};
    }
};

Out convert(const Image& img) {
    Out o(img.w, img.h);
    convert_bgra_to_nv12(img.px.data(), img.stride, img.w, img.h, Nv12Planes{o.y.data(), o.y_stride, o.uv.data(), o.uv_stride});
    return o;
}

TEST(Nv12, SolidColours) {
    struct Case {
        const char* name;
        Rgb c;
        int y, u, v;
    };
    // The U and V factors each sum to zero, so greys give 128. Red has luma (257 × 255 + 16,500) /
    // 1000 = 82.
    const Case cases[] = {
        {"black", kBlack, 16, 128, 128},
        {"white", kWhite, 235, 128, 128},  // 0.859 × 255 + 16 = 235.045
        {"grey", kGrey, 126, 128, 128},
        {"red", kRed, 82, 90, 240},
        {"cyan", kCyan, 170, 166, 16},
    };
    for (const auto& c : cases) {
        Image img(4, 2);
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 4; ++x) img.set(x, y, c.c);
        const Out o = convert(img);
        EXPECT_EQ(o.Y(0, 0), c.y) << c.name;
        EXPECT_EQ(o.Y(3, 1), c.y) << c.name;
        EXPECT_EQ(o.UV(0, 0), (std::array<int, 2>{c.u, c.v})) << c.name;
        EXPECT_EQ(o.UV(1, 0), (std::array<int, 2>{c.u, c.v})) << c.name;
    }
}

TEST(Nv12, BlockTakesTheChromaOfItsMostSaturatedPixel) {
    struct Case {
        const char* name;
        std::array<Rgb, 4> block;  // (0,0), (1,0), (0,1), (1,1)
        Rgb chroma_of;
    };
    // On equal saturation the earliest pixel in block order wins, so cyan at 1 beats red at 2.
    // Averaged chroma would fail the cases with one red pixel.
    const Case cases[] = {
        {"one red among white, last", {kWhite, kWhite, kWhite, kRed}, kRed},
        {"one red among white, first", {kRed, kWhite, kWhite, kWhite}, kRed},
        {"tie keeps pixel 0", {kRed, kCyan, kCyan, kRed}, kRed},
        {"tie keeps pixel 0 (other order)", {kCyan, kRed, kRed, kCyan}, kCyan},
        {"tie between pixels 1 and 2", {kWhite, kCyan, kRed, kGrey}, kCyan},
        {"grey block is neutral", {kBlack, kWhite, kGrey, kGrey}, kGrey},
    };
    for (const auto& c : cases) {
        Image img(2, 2);
        img.set(0, 0, c.block[0]);
        img.set(1, 0, c.block[1]);
        img.set(0, 1, c.block[2]);
        img.set(1, 1, c.block[3]);
        const Out o = convert(img);
        EXPECT_EQ(o.UV(0, 0), (std::array<int, 2>{ref_u(c.chroma_of), ref_v(c.chroma_of)})) << c.name;
        // Pixel 3 is red in the first case, with luma 82; averaging it with three whites would
        // give about 197.
        EXPECT_EQ(o.Y(1, 1), ref_y(c.block[3])) << c.name << ": luma stays per pixel";
    }
}

TEST(Nv12, OddSizesUseOnlyPixelsThatExist) {
    // 3 × 3: the right column and bottom row form partial blocks. The source padding holds red,
    // so a converter that read past the edge would pick red chroma for the partial blocks.
    Image img(3, 3);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x) img.set(x, y, kWhite);
    // Its neighbour (1, 2) is white, so cyan decides the chroma of this block.
    img.set(0, 2, kCyan);  // bottom-left partial block: one row only
    const Out o = convert(img);
    EXPECT_EQ(o.UV(1, 0), (std::array<int, 2>{128, 128})) << "right partial block";
    EXPECT_EQ(o.UV(1, 1), (std::array<int, 2>{128, 128})) << "corner block of one pixel";
    EXPECT_EQ(o.UV(0, 1), (std::array<int, 2>{ref_u(kCyan), ref_v(kCyan)})) << "bottom partial block";
    for (uint32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(o.Y(2, y), 235);
        EXPECT_EQ(o.y[y * o.y_stride + 3], 0xEE) << "nothing written past the row's width";
    }
    // Two blocks fill bytes 0 to 3 of the chroma row, so byte 4 is the first one past it.
    EXPECT_EQ(o.uv[2 * 2], 0xEE) << "nothing written past the chroma row";
}

// Both block kernels against the exact formulas, for every colour. Each block pairs one colour
// (top left) with black elsewhere (no saturation), so its chroma is that colour's.
TEST(Nv12, EveryColourMatchesTheExactFormulaInEveryKernel) {
    using Kernel = uint32_t (*)(const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint32_t);
    std::vector<std::pair<const char*, Kernel>> kernels = {{"portable", nv12_detail::blocks_portable}};
    // AVX2 code would fault on a processor without those instructions, so it is added after the
    // check.
    if (nv12_detail::avx2_available()) kernels.emplace_back("avx2", nv12_detail::blocks_avx2);
    // 65,536 blocks hold every pair of green and blue, and the 256 rounds of the loop over hi
    // supply red, which makes 2^24 colours.
    constexpr uint32_t kBlocks = 1u << 16;
    // A block is two pixels wide, so it takes 8 source bytes and 2 luma bytes in each row, plus
    // one U and V pair.
    std::vector<uint8_t> row0(8 * kBlocks, 0), row1(8 * kBlocks, 0), y0(2 * kBlocks), y1(2 * kBlocks), uv(2 * kBlocks);
    for (const auto& [name, kernel] : kernels) {
        for (uint32_t hi = 0; hi < 256; ++hi) {
            for (uint32_t k = 0; k < kBlocks; ++k) {
                row0[8 * k] = static_cast<uint8_t>(k);             // B
                row0[8 * k + 1] = static_cast<uint8_t>(k >> 8);    // G
                row0[8 * k + 2] = static_cast<uint8_t>(hi);        // R
            }
            // The kernel returns how many blocks it converted. Fewer than kBlocks would leave old
            // values in the outputs.
            ASSERT_EQ(kernel(row0.data(), row1.data(), y0.data(), y1.data(), uv.data(), kBlocks), kBlocks) << name;
            for (uint32_t k = 0; k < kBlocks; ++k) {
                const Rgb c{static_cast<uint8_t>(hi), static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k)};
                ASSERT_EQ(y0[2 * k], ref_y(c)) << name << " " << std::hex << (hi << 16 | k);
                // The black neighbours must keep luma 16,500 / 1000 = 16, whatever colour shares
                // their block.
                ASSERT_EQ(y0[2 * k + 1], 16) << name;
                ASSERT_EQ(y1[2 * k], 16) << name;
                ASSERT_EQ(uv[2 * k], ref_u(c)) << name << " " << std::hex << (hi << 16 | k);
                ASSERT_EQ(uv[2 * k + 1], ref_v(c)) << name << " " << std::hex << (hi << 16 | k);
            }
        }
    }
}

TEST(Nv12, KernelsAgreeOnMixedBlocks) {
    // Random-looking blocks exercise the choice among four coloured pixels in both kernels.
    if (!nv12_detail::avx2_available()) GTEST_SKIP() << "no AVX2 here";
    constexpr uint32_t kBlocks = 4096;
    std::vector<uint8_t> row0(8 * kBlocks), row1(8 * kBlocks);
    // A fixed seed gives the same blocks on each run, so a mismatch can be repeated.
    uint32_t seed = 12345;
    for (auto* row : {&row0, &row1}) {
        for (auto& b : *row) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of this kind of generator repeat quickly, so bits 16 to 23 are used.
            b = static_cast<uint8_t>(seed >> 16);
        }
    }
    // Some exact ties: red and cyan pairs.
    for (uint32_t k = 0; k < kBlocks; k += 7) {
        // Bytes are B, G, R, A. The pair goes to the top-left and bottom-right pixels, and k's
        // parity swaps which colour comes first, so a kernel that resolves ties differently shows
        // up.
        const uint8_t red[4] = {0, 0, 255, 255}, cyan[4] = {255, 255, 0, 255};
        std::copy_n(k % 2 ? red : cyan, 4, &row0[8 * k]);
        std::copy_n(k % 2 ? cyan : red, 4, &row1[8 * k + 4]);
    }
    // Both luma rows and the chroma row share one buffer, 2 × kBlocks bytes each, so a single
    // comparison covers all the output.
    std::vector<uint8_t> a(6 * kBlocks), b(6 * kBlocks);
    nv12_detail::blocks_portable(row0.data(), row1.data(), a.data(), a.data() + 2 * kBlocks, a.data() + 4 * kBlocks, kBlocks);
    nv12_detail::blocks_avx2(row0.data(), row1.data(), b.data(), b.data() + 2 * kBlocks, b.data() + 4 * kBlocks, kBlocks);
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace screen_recorder
