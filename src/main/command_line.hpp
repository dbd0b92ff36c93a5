#pragma once
// Scans of the process argument list shared by the roles. The list holds every argument in
// order, the program path first; the program path takes part in every scan.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qrv_main {

using Args = std::span<const std::string>;

// The argument list of this process, collected from main's argc/argv.
[[nodiscard]] std::vector<std::string> collect_args(int argc, char** argv);

// The argument that directly follows the first occurrence of `flag` (compared byte for byte),
// whatever it looks like. Absent when the flag is missing or is the last argument; later
// occurrences are not looked at.
[[nodiscard]] std::optional<std::string> flag_value(Args args, std::string_view flag);

// True when some argument equals `flag` byte for byte.
[[nodiscard]] bool has_flag(Args args, std::string_view flag);

// Equal under ASCII case folding: same length, letters in any case, other bytes the same.
[[nodiscard]] bool equals_ascii_ci(std::string_view a, std::string_view b);

// True when some argument equals `flag` under ASCII case folding. An argument that only begins
// with the flag does not count.
[[nodiscard]] bool has_flag_ascii_ci(Args args, std::string_view flag);

}  // namespace qrv_main
