#pragma once
// The company logo of the settings: reading a picture file the user chose into the Base64 text
// the settings keep, and decoding a stored logo text for its preview. Both run on a worker.
//
// A logo is kept whole in settings.json and decoded by the canvas, so it is bounded: a file
// above kMaxChosenLogoBytes or a picture declaring more than kMaxLogoPixels pixels is refused
// before any pixel is decoded. The one decode a new logo needs also makes its preview (a copy
// reduced to kPreviewSide pixels), so a logo is decoded once per change.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "resources/image.hpp"
#include "util/result.hpp"

namespace platform {
class FileDialog;
}

namespace ui {

inline constexpr uint64_t kMaxChosenLogoBytes = 2ull * 1024 * 1024;
inline constexpr uint64_t kMaxLogoPixels = 4096ull * 4096;
inline constexpr uint32_t kPreviewSide = 200;
// The extensions the file dialog offers.
inline constexpr std::string_view kLogoExtensions[] = {"png", "jpg", "jpeg", "bmp", "gif"};

struct LoadedLogo {
    std::string base64;             // the file's bytes exactly as read, standard Base64
    uint32_t width = 0;             // the picture's size in pixels
    uint32_t height = 0;
    resources::RgbaImage preview;   // straight RGBA, at most kPreviewSide on its longer side
};

enum class LogoStatus : uint8_t { Loaded, Cancelled, Unreadable, NotAnImage, TooLarge };

struct LogoChoice {
    LogoStatus status = LogoStatus::Cancelled;
    std::optional<LoadedLogo> logo;  // with Loaded
};

// Checks picture bytes against the bounds, decodes them once and makes the preview.
[[nodiscard]] LogoChoice logo_from_bytes(std::span<const uint8_t> bytes);

// Reads a picture file, refusing one above the byte bound without reading it whole.
[[nodiscard]] LogoChoice logo_from_file(const std::filesystem::path& path);

// The load button's job: asks for one picture with a filter named `filter_name`, then reads it.
// An error only when the dialog could not be shown.
[[nodiscard]] util::Result<LogoChoice> choose_logo(platform::FileDialog& dialog, std::string filter_name);

// Decodes a stored logo text for the preview; an error when it is no Base64, no picture, or
// beyond the bounds.
[[nodiscard]] util::Result<LoadedLogo> decode_logo_text(std::string_view text);

// A copy of `image` shrunk by averaging so that its longer side is at most `side`; an image
// already within it is copied unchanged.
[[nodiscard]] resources::RgbaImage reduce_image(const resources::RgbaImage& image, uint32_t side);

}  // namespace ui
