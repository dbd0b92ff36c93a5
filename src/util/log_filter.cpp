/*
 * Turns filter text into a fallback level and a list of module directives, then answers level
 * queries by scanning that list. Parsing reports no error: a piece it cannot use is skipped and
 * the rest still counts. Level names are lowercased before comparison, while module names are
 * matched exactly as written.
 */
#include "util/log_filter.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace util {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// An empty result is how parse() tells a bare module name from a bare level.
std::optional<spdlog::level::level_enum> parse_level(std::string_view s) {
    std::string lower(s);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    using L = spdlog::level::level_enum;
    if (lower == "trace") return L::trace;
    if (lower == "debug") return L::debug;
    if (lower == "info") return L::info;
    if (lower == "warn") return L::warn;
    if (lower == "error") return L::err;
    if (lower == "off") return L::off;
    return std::nullopt;
}

// "cases" covers "cases" and "cases::mirror", not "casesx".
bool covers(std::string_view module, std::string_view target) {
    if (!target.starts_with(module)) return false;
    std::string_view rest = target.substr(module.size());
    return rest.empty() || rest.starts_with("::");
}

}  // namespace

LogFilter LogFilter::parse(std::string_view text) {
    LogFilter f;
    while (!text.empty()) {
        std::size_t comma = text.find(',');
        // Without a comma, find gives npos and substr takes all the remaining text, so the last
        // item needs no special case.
        std::string_view item = trim(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (item.empty()) continue;

        std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            if (auto level = parse_level(item)) {
                f.fallback_ = *level;
            } else {
                // A bare word that is no level name counts as a module: "warning" gives a module
                // of that name at trace and leaves the fallback alone.
                f.directives_.push_back({std::string(item), spdlog::level::trace});
            }
            continue;
        }
        std::string_view module = trim(item.substr(0, eq));
        auto level = parse_level(trim(item.substr(eq + 1)));
        // Drops "=info" and "gpu=loud" alike.
        if (module.empty() || !level) continue;
        f.directives_.push_back({std::string(module), *level});
    }
    return f;
}

spdlog::level::level_enum LogFilter::level_for(std::string_view target) const {
    const Directive* best = nullptr;
    for (const auto& d : directives_) {
        // ">=" so that, among equal modules, the later directive wins.
        if (covers(d.module, target) && (!best || d.module.size() >= best->module.size())) best = &d;
    }
    return best ? best->level : fallback_;
}

}  // namespace util
