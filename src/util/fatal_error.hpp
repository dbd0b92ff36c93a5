#pragma once
// The one path on which the program ends after a failure it cannot recover from. The text
// "Quorvalen panic:", a line break and the description go to the installed hook; start-up
// installs one that also shows a message box. The program then aborts.

#include <string>
#include <string_view>

namespace util {

// Shows or records the full fatal text. It may not return normally (tests install one that
// throws); if it does, the program aborts.
using FatalErrorHook = void (*)(const std::string& text);

// Installs `hook`; nullptr restores the default, which writes the text to stderr.
void set_fatal_error_hook(FatalErrorHook hook);

[[noreturn]] void fatal_error(std::string_view description);

}  // namespace util
