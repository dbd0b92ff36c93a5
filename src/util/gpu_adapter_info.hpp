#pragma once
// A process-wide text that describes the graphics adapter in use, set once at start-up and shown
// by the About dialog. The first value set stays; later attempts are ignored. Any thread may read
// it and sees either nothing or the final text.

#include <optional>
#include <string>

namespace util {

// Offers `text`; ignored when a value is set already. Returns whether it was taken.
bool set_gpu_adapter_info(std::string text);
[[nodiscard]] std::optional<std::string> gpu_adapter_info();

}  // namespace util
