#pragma once
// Propagates an error unchanged (no context prefix): for readers whose messages already carry
// their own position, and steps whose caller adds the context.

#include <expected>
#include <string>
#include <utility>

#define CASES_TRY(expr)                                                        \
    ({                                                                          \
        auto cases_try_r_ = (expr);                                             \
        if (!cases_try_r_) {                                                    \
            return std::unexpected<std::string>(std::move(cases_try_r_).error()); \
        }                                                                       \
        std::move(cases_try_r_).value();                                        \
    })
