#pragma once

namespace qrv_main {

// Runs the process in the role its command line selects and returns the exit code.
int run(int argc, char** argv);

}  // namespace qrv_main
