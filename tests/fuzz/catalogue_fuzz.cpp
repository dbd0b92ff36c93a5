// The message catalogue (Fluent) parser.

#include <cstdint>
#include <string_view>

#include "i18n/fluent_parser.hpp"

// The parse result is dropped, so this only exercises the parser on arbitrary bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)i18n::fluent::parse_resource(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
