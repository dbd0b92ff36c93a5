#pragma once
// Failures are values: every fallible step returns Result<T> and prefixes its own context,
// so an error that reaches the UI reads as a chain ("open mirror: read key: no such file").

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace util {

template <class T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

// Builds the error side of a Result: `return util::fail("bad tag {}", tag);`
template <class... Args>
[[nodiscard]] std::unexpected<std::string> fail(fmt::format_string<Args...> f, Args&&... args) {
    return std::unexpected<std::string>(fmt::format(f, std::forward<Args>(args)...));
}

// Prefixes an error with the context of the step that saw it: "ctx: inner".
template <class T>
[[nodiscard]] Result<T> context(Result<T> r, std::string_view ctx) {
    if (!r) {
        return std::unexpected<std::string>(fmt::format("{}: {}", ctx, r.error()));
    }
    return r;
}

}  // namespace util

// Propagates an error out of the enclosing function, with a context prefix.
//   auto bytes = QRV_TRY_CTX(read_file(p), "read key");
#define QRV_TRY_CTX(expr, ctx)                                                       \
    ({                                                                               \
        auto qrv_try_r_ = (expr);                                                    \
        if (!qrv_try_r_) {                                                           \
            return std::unexpected<std::string>(                                     \
                ::fmt::format("{}: {}", (ctx), std::move(qrv_try_r_).error()));      \
        }                                                                            \
        std::move(qrv_try_r_).value();                                               \
    })

// Propagates an error unchanged, for steps whose message already says enough (readers whose
// errors carry their own position) or whose caller adds the context.
#define QRV_TRY(expr)                                                                 \
    ({                                                                                \
        auto qrv_try_r_ = (expr);                                                     \
        if (!qrv_try_r_) {                                                            \
            return std::unexpected<std::string>(std::move(qrv_try_r_).error());       \
        }                                                                             \
        std::move(qrv_try_r_).value();                                                \
    })
