#pragma once
// Names the calling thread for debuggers and process listings (the OS keeps 15 bytes).

#include <string_view>

namespace screen_recorder {

void name_current_thread(std::string_view name);

}  // namespace screen_recorder
