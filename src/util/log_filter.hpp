#pragma once
// Which records a logger keeps, by target. A filter is a comma-separated list of directives:
//   "module=level"  the level for that module and the modules below it ("cases" covers
//                   "cases::mirror"); the longest matching module wins;
//   "level"         the level for every other target (the last one wins);
//   "module"        everything (trace) for that module.
// Levels: trace, debug, info, warn, error, off (any case). Malformed directives are skipped.
// A target that no directive covers gets error, so an empty filter keeps only errors.

#include <string>
#include <string_view>
#include <vector>

#include <spdlog/common.h>

namespace util {

class LogFilter {
public:
    struct Directive {
        std::string module;
        spdlog::level::level_enum level;
    };

    LogFilter() = default;
    [[nodiscard]] static LogFilter parse(std::string_view text);

    [[nodiscard]] spdlog::level::level_enum level_for(std::string_view target) const;

private:
    spdlog::level::level_enum fallback_ = spdlog::level::err;
    std::vector<Directive> directives_;
};

}  // namespace util
