/*
 * Finds embedded files by binary search over a constant table. A lookup brings the path into the
 * table's form, searches the span over the whole table and converts the matching entry into an
 * EmbeddedFile whose contents point at the entry's own bytes.
 */
#include "resources/embedded.hpp"

#include <algorithm>
#include <string>

#include "resources/embedded_table.hpp"

namespace resources {

EmbeddedFile EmbeddedAsset::file() const {
    EmbeddedFile f;
    f.contents = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(begin),
                                               static_cast<std::size_t>(end - begin));
    f.sha256 = sha256;
    // A negative time leaves the optional empty; 0 still counts as a known time.
    if (last_modified >= 0) {
        f.last_modified = last_modified;
    }
    return f;
}

std::span<const EmbeddedAsset> embedded_assets() {
    return {detail::embedded_table, detail::embedded_table_size};
}

std::optional<EmbeddedFile> get_asset(std::string_view path) {
    std::string key(path);
    std::replace(key.begin(), key.end(), '\\', '/');
    const auto table = embedded_assets();
    // std::string_view compares bytes as unsigned char, so a prefix sorts before its extensions.
    const auto it = std::lower_bound(table.begin(), table.end(), key,
                                     [](const EmbeddedAsset& a, const std::string& k) { return a.path < k; });
    // The search stops at the first path not below the key, which may be a different one.
    if (it == table.end() || it->path != key) {
        return std::nullopt;
    }
    return it->file();
}

}  // namespace resources
