#pragma once
// Version texts of the form MAJOR.MINOR.PATCH[-PRE][+BUILD], read strictly (no leading "v", no
// surrounding spaces, no leading zeros in numbers) and put in order. The order is SemVer
// precedence followed by one more rule: when everything else is equal the build metadata
// decides, compared like a pre-release list, and a version without it ranks below one with
// it. So two texts that differ only in their build metadata are never equal, and an update
// from "4.1.0" to "4.1.0+7" is an update.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace util::semver {

struct Version {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::vector<std::string> pre;    // dot-separated identifiers after "-"
    std::vector<std::string> build;  // dot-separated identifiers after "+"
};

// Nothing when the text is not a version by the rules above.
[[nodiscard]] std::optional<Version> parse(std::string_view text);

[[nodiscard]] std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace util::semver
