#pragma once
// Opens a web or mail address with the user's preferred program (xdg-open). The address is one
// argument of the program, never parsed by a shell. The program runs and is waited for on a
// worker thread, so the caller never blocks; a failure is logged.

#include <string>

namespace platform {

void open_url(std::string url);

}  // namespace platform
