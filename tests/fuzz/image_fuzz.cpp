// Picture decoding under the rules of the company logo and of a backdrop.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "resources/image.hpp"

// Both rule sets see the same bytes, so one input exercises the decoder under each set of limits.
// A refused input passes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    static constexpr resources::DecodeRules kBackdrop{resources::ImageFormat::Png | resources::ImageFormat::Jpeg, 2048,
                                                      2048ull * 2048};
    for (const auto* rules : {&resources::kUserPictureRules, &kBackdrop}) {
        auto img = resources::decode_image(bytes, *rules);
        // Four bytes a pixel. The cast makes the product a size_t: 2048 x 2048 x 4 is 16,777,216.
        if (img && img->pixels.size() != static_cast<size_t>(img->width) * img->height * 4) std::abort();
    }
    return 0;
}
