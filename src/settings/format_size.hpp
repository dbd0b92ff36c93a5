#pragma once
// Byte counts as shown beside storage figures: "103 MB", "1,5 GB".

#include <cstdint>
#include <string>

namespace util {

// From 107,374,183 bytes (just above 0.1 GiB) on: count / 2^30 with one decimal (ties to the
// even digit), a trailing ".0" dropped, the point written as a comma unless the settings'
// locale begins with "en", then " GB". Below: ceil(count / 2^20) and " MB". The units are
// powers of two but carry the names GB and MB.
[[nodiscard]] std::string format_size(uint64_t bytes);

}  // namespace util
