#pragma once
// A passing failure to open a file, for the tests of readers that must tell it from a file that
// is gone or holds nothing: the test program's own definition of open() in place of the C
// library's fails the next opens of a path ending in a given name with a given error, as under
// too many open files, an input-output error or a permission the test process (often root)
// would otherwise not be refused. Every other open goes through untouched.

#include <string_view>

namespace cases_test {

// The next `times` opens of a path ending in `name` fail with `error`; replaces what was armed.
void fail_next_opens(std::string_view name, int error, int times = 1);
// How many of the armed failures are still to come.
[[nodiscard]] int open_failures_left();

}  // namespace cases_test
