#include "resources/app_icon.hpp"

#include "resources/embedded.hpp"

namespace resources {

namespace {

std::shared_ptr<const RgbaImage> load_app_icon() {
    const auto file = get_asset("icons/logo.png");
    if (!file) {
        return nullptr;
    }
    auto img = decode_image(file->contents, kEmbeddedPngRules);
    if (!img) {
        return nullptr;
    }
    return std::make_shared<const RgbaImage>(std::move(*img));
}

}  // namespace

std::shared_ptr<const RgbaImage> app_icon() {
    // A function-local static is initialised once, and other first callers wait for it.
    static const std::shared_ptr<const RgbaImage> icon = load_app_icon();
    return icon;
}

}  // namespace resources
