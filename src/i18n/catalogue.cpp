#include "i18n/catalogue.hpp"

#include <array>
#include <string>

#include "resources/embedded.hpp"

namespace i18n {

std::optional<std::string_view> catalogue_text(std::string_view tag) {
    // Only the shipped tags reach the asset path: the tag comes from the settings file.
    static constexpr std::array<std::string_view, 4> kTags{"en", "es", "it", "pt_BR"};
    bool known = false;
    for (auto t : kTags) known = known || t == tag;
    if (!known) return std::nullopt;
    auto file = resources::get_asset("i18n/" + std::string(tag) + ".ftl");
    if (!file) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(file->contents.data()), file->contents.size());
}

}  // namespace i18n
