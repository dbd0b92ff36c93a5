#pragma once
// The peak resident memory of this process, reset on demand (Linux: writing "5" to
// /proc/self/clear_refs sets the peak to the present size), so that a test can tell how much
// one step made the process grow at its worst.
//
//   ASSERT_TRUE(test_support::reset_peak_memory());
//   const auto before = test_support::peak_memory();
//   ... the step ...
//   EXPECT_LT(*test_support::peak_memory() - *before, 32u << 20);

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace test_support {

// In bytes; nothing when the system does not say.
inline std::optional<uint64_t> peak_memory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return std::nullopt;
}

inline bool reset_peak_memory() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

// A bound on growth set for a plain build. AddressSanitizer pads every block and keeps freed
// blocks aside for a while, so the same work grows the process more under it.
inline constexpr uint64_t growth_bound(uint64_t plain) {
#if defined(__SANITIZE_ADDRESS__)
    return plain * 2;
#else
    return plain;
#endif
}

}  // namespace test_support
