// settings.json: any accepted text gives a record that is written and read back unchanged.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/settings_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto s = settings::read_settings_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!s) return 0;
    auto back = settings::read_settings_json(settings::write_settings_json(*s));
    if (!back || !(*back == *s)) std::abort();
    return 0;
}
