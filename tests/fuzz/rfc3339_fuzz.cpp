// RFC 3339 date-times: what parses formats and parses again to the same instant.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/rfc3339.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto t = util::parse_rfc3339(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!t) return 0;
    (void)t->to_time_point();
    auto back = util::parse_rfc3339(util::format_rfc3339(*t));
    if (!back || *back != *t) std::abort();
    return 0;
}
