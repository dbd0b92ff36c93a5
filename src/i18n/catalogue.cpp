#include "i18n/catalogue.hpp"

#include "i18n/embedded_catalogues.hpp"

namespace i18n {

std::optional<std::string_view> catalogue_text(std::string_view tag) {
    for (std::size_t i = 0; i < detail::embedded_catalogue_count; ++i) {
        const detail::EmbeddedCatalogue& c = detail::embedded_catalogues[i];
        if (c.tag == tag) return std::string_view(reinterpret_cast<const char*>(c.data), c.size);
    }
    return std::nullopt;
}

}  // namespace i18n
