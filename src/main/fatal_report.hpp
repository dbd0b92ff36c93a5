#pragma once
// The one report of a failure that ends a role, and the panic path for failures the program
// did not expect. Both write the text to stderr and show it in an error box captioned with the
// product name when a display is there.

#include <exception>
#include <string>
#include <string_view>

#include "util/app_version.hpp"

namespace qrv_main {

using util::kProductName;
inline constexpr std::string_view kPanicHeading = "Quorvalen panic:";

// Writes `text` and a line break to stderr, then shows the error box and returns once the user
// has closed it (at once when there is no display).
void show_fatal_error(std::string_view text);

// "Quorvalen panic:", a line break and the description of `error` (its what() text for a
// standard exception); `error` may be null when there is no exception to describe.
[[nodiscard]] std::string panic_report(const std::exception_ptr& error);

// The description alone: "uncaught exception: <what>", "uncaught exception of unknown type",
// or "terminate called without an active exception" for a null `error`.
[[nodiscard]] std::string describe_exception(const std::exception_ptr& error);

// Installs the process-wide panic path: a std::terminate handler that reports the exception
// that ended the program (an exception that escaped a thread, a noexcept boundary, ...) and
// aborts, and the hook of util::fatal_error. Call first thing in main.
void install_panic_hook();

}  // namespace qrv_main
