/*
 * Reads version texts strictly and puts them in order. parse cuts the text from the right: build
 * metadata first, then the pre-release, then the three numbers, and a failure in any part rejects
 * the whole text. compare walks the same parts from the left, and both identifier lists go through
 * the same element-by-element comparison.
 */
#include "util/semver.hpp"

#include <charconv>

namespace util::semver {
namespace {

bool all_digits(std::string_view s) {
    // Empty text is not a number, so callers may look at the first character once this has
    // returned true.
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool identifier_chars(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::optional<uint64_t> number(std::string_view s) {
    // A single "0" passes, "01" does not.
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A value too large for 64 bits, such as 18446744073709551616, is refused and not cut short.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Dot-separated identifiers; numeric ones of a pre-release must not have leading zeros.
std::optional<std::vector<std::string>> identifiers(std::string_view s, bool pre_release) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t dot = s.find('.', start);
        const std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Also catches empty parts: "a..b", a trailing dot, or nothing at all after the "-" or
        // "+".
        if (!identifier_chars(id)) return std::nullopt;
        // "01" is refused in a pre-release, but "0a" is allowed because it is not numeric.
        if (pre_release && all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
        out.emplace_back(id);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

// Numeric identifiers by value and below alphanumeric ones, alphanumeric ones in ASCII order.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool na = all_digits(a);
    const bool nb = all_digits(b);
    if (na && nb) {
        // Digits without leading zeros order by length first; build identifiers may carry
        // leading zeros, which are skipped so that their value decides.
        const std::string_view va = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
        const std::string_view vb = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
        // Compares text and not converted integers, so numbers of any length work. "007" against
        // "10" becomes "7" against "10", and the shorter is smaller; with equal lengths the
        // character order is the numeric order.
        if (va.size() != vb.size()) return va.size() <=> vb.size();
        return va.compare(vb) <=> 0;
    }
    if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
    }
    // When one list is a prefix of the other, the shorter ranks lower: "alpha" comes before
    // "alpha.1".
    return a.size() <=> b.size();
}

}  // namespace

std::optional<Version> parse(std::string_view text) {
    Version v;
    std::string_view core = text;
    // The "+" must be found before the "-", because build metadata may contain hyphens: in
    // "1.0.0+a-b" there is no pre-release.
    const size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        auto build = identifiers(text.substr(plus + 1), false);
        if (!build) return std::nullopt;
        v.build = std::move(*build);
        core = text.substr(0, plus);
    }
    // Only the first hyphen separates; "1.0.0-rc-1" has the pre-release "rc-1".
    const size_t dash = core.find('-');
    if (dash != std::string_view::npos) {
        auto pre = identifiers(core.substr(dash + 1), true);
        if (!pre) return std::nullopt;
        v.pre = std::move(*pre);
        core = core.substr(0, dash);
    }
    const size_t d1 = core.find('.');
    if (d1 == std::string_view::npos) return std::nullopt;
    const size_t d2 = core.find('.', d1 + 1);
    if (d2 == std::string_view::npos) return std::nullopt;
    auto major = number(core.substr(0, d1));
    auto minor = number(core.substr(d1 + 1, d2 - d1 - 1));
    auto patch = number(core.substr(d2 + 1));
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::strong_ordering compare(const Version& a, const Version& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above its own pre-releases. This needs its own test, since compare_lists
    // would put the empty list lower.
    if (a.pre.empty() != b.pre.empty()) {
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (auto c = compare_lists(a.pre, b.pre); c != 0) return c;
    // An absent build metadata ranks below any present one; that is compare_lists on an empty
    // list, as a shorter list ranks lower.
    return compare_lists(a.build, b.build);
}

}  // namespace util::semver
