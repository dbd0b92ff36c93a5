// Base64 (the company logo): what decodes encodes back to the same text.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto bytes = util::base64::decode(text);
    if (bytes && util::base64::encode(*bytes) != text) std::abort();
    return 0;
}
