/*
 * Turns picture bytes into a LoadedLogo: the original bytes as Base64, the size in pixels and a
 * small preview. A new logo goes from choose_logo through logo_from_file and read_bounded to
 * logo_from_bytes; a stored one reaches the same function from decode_logo_text, so both meet the
 * same limits. Refusals of a chosen file travel as a LogoStatus, while util::Result errors are
 * kept for a dialog that failed and a stored text that cannot be used.
 */
#include "ui/settings/logo_loader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <variant>
#include <vector>

#include "platform/file_dialog.hpp"
#include "resources/image_info.hpp"
#include "util/base64.hpp"
#include "util/unique_fd.hpp"

namespace ui {

namespace {

LogoChoice refused(LogoStatus status) { return LogoChoice{status, std::nullopt}; }

// The whole file, or a refusal: a file above the bound is not read past it.
std::variant<std::vector<uint8_t>, LogoStatus> read_bounded(const std::filesystem::path& path) {
    util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) return LogoStatus::Unreadable;
    struct stat st {};
    // Measured on the open descriptor, not the path, so the file checked is the one read.
    // Directories and devices end here as Unreadable.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return LogoStatus::Unreadable;
    if (static_cast<uint64_t>(st.st_size) > kMaxChosenLogoBytes) return LogoStatus::TooLarge;
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before any byte arrived, so it is repeated.
            if (errno == EINTR) continue;
            return LogoStatus::Unreadable;
        }
        // The file may have grown since it was measured.
        if (bytes.size() + static_cast<size_t>(n) > kMaxChosenLogoBytes) return LogoStatus::TooLarge;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    return bytes;
}

}  // namespace

resources::RgbaImage reduce_image(const resources::RgbaImage& image, uint32_t side) {
    const uint32_t longer = std::max(image.width, image.height);
    if (longer <= side || side == 0 || image.pixels.size() != size_t{image.width} * image.height * 4) return image;
    resources::RgbaImage out;
    // With side 200, 1000 x 400 becomes 200 x 80. A 4000 x 10 image would get a height of 0 from
    // the division, so the result is raised to 1.
    out.width = std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t{image.width} * side / longer));
    out.height = std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t{image.height} * side / longer));
    out.pixels.resize(size_t{out.width} * out.height * 4);
    for (uint32_t y = 0; y < out.height; ++y) {
        // Source rows from y0 up to but not including y1 feed output row y. Reducing 5 rows to 2
        // gives rows 0-1 and 2-4: no gap and no overlap.
        const uint32_t y0 = static_cast<uint32_t>(uint64_t{y} * image.height / out.height);
        const uint32_t y1 = std::max(y0 + 1, static_cast<uint32_t>(uint64_t{y + 1} * image.height / out.height));
        for (uint32_t x = 0; x < out.width; ++x) {
            const uint32_t x0 = static_cast<uint32_t>(uint64_t{x} * image.width / out.width);
            const uint32_t x1 = std::max(x0 + 1, static_cast<uint32_t>(uint64_t{x + 1} * image.width / out.width));
            // Colour weighted by alpha, so transparent pixels do not darken the edges.
            uint64_t sum[4] = {0, 0, 0, 0};
            for (uint32_t sy = y0; sy < y1; ++sy) {
                for (uint32_t sx = x0; sx < x1; ++sx) {
                    const uint8_t* p = &image.pixels[(size_t{sy} * image.width + sx) * 4];
                    for (int c = 0; c < 3; ++c) sum[c] += uint64_t{p[c]} * p[3];
                    sum[3] += p[3];
                }
            }
            const uint64_t count = uint64_t{y1 - y0} * (x1 - x0);
            uint8_t* q = &out.pixels[(size_t{y} * out.width + x) * 4];
            // A block of one opaque pixel with red 255 and one transparent black pixel gives 65025
            // / 255 = 255, where a plain mean would give 127. A block with no alpha at all becomes
            // 0 instead of dividing by zero.
            for (int c = 0; c < 3; ++c) q[c] = sum[3] == 0 ? 0 : static_cast<uint8_t>(sum[c] / sum[3]);
            q[3] = static_cast<uint8_t>(sum[3] / count);
        }
    }
    return out;
}

LogoChoice logo_from_bytes(std::span<const uint8_t> bytes) {
    if (bytes.size() > kMaxChosenLogoBytes) return refused(LogoStatus::TooLarge);
    const auto size = resources::image_dimensions(bytes);
    if (!size) return refused(LogoStatus::NotAnImage);
    // Limits the area, not the sides: 5000 x 3000 passes. The product is 64-bit because 65536 x
    // 65536 would wrap to 0 in 32 bits.
    if (uint64_t{size->width} * size->height > kMaxLogoPixels) return refused(LogoStatus::TooLarge);
    auto image = resources::decode_image(bytes);
    if (!image) return refused(LogoStatus::NotAnImage);
    LoadedLogo logo;
    logo.base64 = util::base64::encode(bytes);
    logo.width = image->width;
    logo.height = image->height;
    logo.preview = reduce_image(*image, kPreviewSide);
    return LogoChoice{LogoStatus::Loaded, std::move(logo)};
}

LogoChoice logo_from_file(const std::filesystem::path& path) {
    auto bytes = read_bounded(path);
    if (const LogoStatus* s = std::get_if<LogoStatus>(&bytes)) return refused(*s);
    return logo_from_bytes(std::get<std::vector<uint8_t>>(bytes));
}

util::Result<LogoChoice> choose_logo(platform::FileDialog& dialog, std::string filter_name) {
    platform::OpenFileRequest request;
    platform::FileFilter filter{std::move(filter_name), {}};
    for (std::string_view ext : kLogoExtensions) filter.extensions.emplace_back(ext);
    request.filters.push_back(std::move(filter));
    auto chosen = QRV_TRY_CTX(dialog.open_file(request), "company logo");
    // Closing the dialog without a choice is no error: the default LogoChoice has the status
    // Cancelled.
    if (!chosen) return LogoChoice{};
    return logo_from_file(chosen->path);
}

// The length check is rough and runs before decoding. A logo of exactly 2097152 bytes has 2796204
// characters, which gives 2097153; the + 2 leaves room for padding, and logo_from_bytes applies
// the exact limit.
util::Result<LoadedLogo> decode_logo_text(std::string_view text) {
    // Base64 grows the bytes by 4/3: a longer text holds more than the bound.
    if (text.size() / 4 * 3 > kMaxChosenLogoBytes + 2) return util::fail("company logo: above the size bound");
    auto bytes = util::base64::decode(text);
    if (!bytes) return util::fail("company logo: {}", bytes.error());
    LogoChoice c = logo_from_bytes(*bytes);
    if (c.status != LogoStatus::Loaded) return util::fail("company logo: not a picture within the bounds");
    return std::move(*c.logo);
}

}  // namespace ui
