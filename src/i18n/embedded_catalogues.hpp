#pragma once
// The table of message catalogues compiled into the program. The build generates its
// definition from assets/i18n/*.ftl (cmake/extra_i18n.cmake).

#include <cstddef>
#include <string_view>

namespace i18n::detail {

struct EmbeddedCatalogue {
    std::string_view tag;  // settings tag, also the file name: "pt_BR" for pt_BR.ftl
    const unsigned char* data;
    std::size_t size;
};

extern const EmbeddedCatalogue embedded_catalogues[];
extern const std::size_t embedded_catalogue_count;

}  // namespace i18n::detail
