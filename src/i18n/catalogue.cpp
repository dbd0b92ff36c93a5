#include "i18n/catalogue.hpp"

#include <algorithm>
#include <string>

#include "resources/embedded.hpp"

namespace i18n {

std::optional<std::string_view> catalogue_text(std::string_view tag) {
    // Only the shipped tags reach the asset path: the tag comes from the settings file.
    if (std::find(catalogue_tags.begin(), catalogue_tags.end(), tag) == catalogue_tags.end()) return std::nullopt;
    auto file = resources::get_asset("i18n/" + std::string(tag) + ".ftl");
    if (!file) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(file->contents.data()), file->contents.size());
}

}  // namespace i18n
