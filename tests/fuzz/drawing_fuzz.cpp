// The drawing's JSON text form (restart state, case annotations).

#include <cstdint>
#include <string_view>

#include "elements/drawing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto d = elements::DrawingState::from_json_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (d) {
        std::string out;
        d->to_json(out);
        (void)elements::DrawingState::from_json_text(out);
    }
    return 0;
}
