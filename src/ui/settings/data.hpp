#pragma once
// The Data section's own values: the video-cache cap shown in whole units of 2^30 bytes.

#include <cstdint>

namespace ui::settings_data {

// The slider's value for a cap in bytes: whole 2^30 units, kept within 1 to 50.
[[nodiscard]] int32_t cap_units(uint64_t cap_bytes);
// The cap in bytes for a slider value.
[[nodiscard]] uint64_t cap_bytes(int32_t units);

}  // namespace ui::settings_data
