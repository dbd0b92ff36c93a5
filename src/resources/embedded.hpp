#pragma once
// The files compiled into the executable (catalogues, fonts, icons, pictures, animations) and
// their lookup by relative path. The table is generated at build time, sorted by path in byte
// order, and never changes; contents are views of the executable's read-only data.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace resources {

// What a lookup returns. `contents` lives as long as the program and is never copied.
struct EmbeddedFile {
    std::span<const std::uint8_t> contents;
    std::array<std::uint8_t, 32> sha256{};
    std::optional<std::int64_t> last_modified;  // Unix seconds
    std::optional<std::int64_t> created;        // Unix seconds
};

// One entry of the table. Plain constant data so that the table needs no start-up code.
struct EmbeddedAsset {
    std::string_view path;  // relative, "/" separated, no leading separator
    const unsigned char* begin;
    const unsigned char* end;
    std::array<std::uint8_t, 32> sha256;
    std::int64_t last_modified;  // Unix seconds; negative when unknown

    [[nodiscard]] EmbeddedFile file() const;
};

// The whole table in path order (ascending bytes).
[[nodiscard]] std::span<const EmbeddedAsset> embedded_assets();

// Finds the file stored under `path`; every "\" counts as "/". Case-sensitive, exact: "." and
// ".." segments are not resolved. Safe from any thread.
[[nodiscard]] std::optional<EmbeddedFile> get_asset(std::string_view path);

}  // namespace resources
