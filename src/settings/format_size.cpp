/*
 * Turns a byte count into a short label; only the GB branch reads the shared settings, for its
 * decimal sign.
 */
#include "settings/format_size.hpp"

#include <algorithm>
#include <charconv>

#include "settings/store.hpp"

namespace util {

std::string format_size(uint64_t bytes) {
    constexpr uint64_t kGib = uint64_t{1} << 30;
    constexpr uint64_t kMib = uint64_t{1} << 20;
    // 2^30 / 10 is 107,374,182.4, so this is the first whole count above a tenth. One byte less
    // gives "103 MB".
    if (bytes < 107'374'183) {
        // Rounds up without an addition that could overflow: 1 byte gives "1 MB", 0 gives "0 MB".
        return std::to_string(bytes / kMib + (bytes % kMib != 0 ? 1 : 0)) + " MB";
    }
    const double value = static_cast<double>(bytes) / static_cast<double>(kGib);
    char buf[64];
    // to_chars rounds the exact binary value; an exact tie goes to the even digit.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
    std::string text(buf, end);
    if (text.ends_with(".0")) text.resize(text.size() - 2);
    const bool english = settings::read([](const settings::Settings& s) {
        return s.locale.size() >= 2 && s.locale.starts_with("en");
    });
    if (!english) std::replace(text.begin(), text.end(), '.', ',');
    return text + " GB";
}

}  // namespace util
