/*
 * Copies argv into owned strings and answers flag lookups by scanning them from the front; the
 * spans passed in must not outlive that vector.
 */
#include "main/command_line.hpp"

#include <algorithm>

namespace qrv_main {

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equals_ascii_ci(std::string_view a, std::string_view b) {
    // The size check must come first: std::equal takes its length from a alone and would read past
    // a shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::vector<std::string> collect_args(int argc, char** argv) {
    std::vector<std::string> out;
    if (argv == nullptr) return out;
    for (int i = 0; i < argc; ++i) {
        // Skipping a null entry moves later arguments up one index.
        if (argv[i] != nullptr) out.emplace_back(argv[i]);
    }
    return out;
}

std::optional<std::string> flag_value(Args args, std::string_view flag) {
    auto it = std::find(args.begin(), args.end(), flag);
    // The end test goes first because std::next must not step past end.
    if (it == args.end() || std::next(it) == args.end()) return std::nullopt;
    return *std::next(it);
}

bool has_flag(Args args, std::string_view flag) { return std::find(args.begin(), args.end(), flag) != args.end(); }

bool has_flag_ascii_ci(Args args, std::string_view flag) {
    return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return equals_ascii_ci(a, flag); });
}

}  // namespace qrv_main
