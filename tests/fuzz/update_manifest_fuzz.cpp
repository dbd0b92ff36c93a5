// The update manifest's payload, as it comes out of its signed envelope.

#include <cstdint>
#include <string_view>

#include "updater/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)updater::read_manifest(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
