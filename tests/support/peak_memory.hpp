#pragma once
// The peak resident memory of this process, reset on demand (Linux: writing "5" to
// /proc/self/clear_refs sets the peak to the present size), so that a test can tell how much
// one step made the process grow at its worst.
//
//   ASSERT_TRUE(test_support::reset_peak_memory());
//   const auto before = test_support::peak_memory();
//   ... the step ...
//   EXPECT_LT(test_support::peak_growth(*before, *test_support::peak_memory()), 32u << 20);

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

// How far the peak rose during a step, from the readings before and after it; none when the
// later reading is the lower. The figure is the larger of a high-water mark that the kernel
// brings up to date only at some points (a reset, an unmapping) and the present size, both from
// counts it keeps per processor: a reading taken after the reset may be the present size, and
// memory that any thread gives back during the step can leave the later reading a little under
// it. The step then did not raise the peak at all.
inline uint64_t peak_growth(uint64_t before, uint64_t after) { return after > before ? after - before : 0; }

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
