#pragma once

namespace qrv_main {

// Exit codes: 0 after a normal end or a hand-over to a relaunched process, 1 after a failure
// was reported, 2 for an overlay command line without its required flags.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Runs the process in the role its command line selects and returns the exit code.
int run(int argc, char** argv);

}  // namespace qrv_main
