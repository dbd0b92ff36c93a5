#pragma once
// The window icon: the embedded program logo decoded once per process.

#include <memory>

#include "resources/image.hpp"

namespace resources {

// The logo "icons/logo.png" as RGBA pixels for glfwSetWindowIcon, or null when it is missing or
// does not decode. Decoded on the first call (concurrent first callers wait for it); later calls
// return the same shared image.
[[nodiscard]] std::shared_ptr<const RgbaImage> app_icon();

}  // namespace resources
