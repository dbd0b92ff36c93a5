#pragma once
// The generated table behind resources::embedded_assets (written by cmake/embed_assets.cmake).

#include <cstddef>

#include "resources/embedded.hpp"

namespace resources::detail {

extern const EmbeddedAsset embedded_table[];
extern const std::size_t embedded_table_size;

}  // namespace resources::detail
