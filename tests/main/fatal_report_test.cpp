#include "main/fatal_report.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "util/fatal_error.hpp"

namespace qrv_main {
namespace {

TEST(FatalReport, PanicReportDescribesTheException) {
    EXPECT_EQ(panic_report(std::make_exception_ptr(std::runtime_error("índice fora do limite"))),
              "Quorvalen panic:\nuncaught exception: índice fora do limite");
    EXPECT_EQ(panic_report(std::make_exception_ptr(42)), "Quorvalen panic:\nuncaught exception of unknown type");
    EXPECT_EQ(panic_report(nullptr), "Quorvalen panic:\nterminate called without an active exception");
}

// A thread that lets an exception escape ends the process through the terminate handler,
// which reports the exception on stderr (no display here) and aborts: the exit is not 0.
TEST(FatalReportDeathTest, UncaughtExceptionIsReportedAndAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ::unsetenv("DISPLAY");
            install_panic_hook();
            std::thread([] { throw std::logic_error("boom on a worker"); }).join();
        },
        "Quorvalen panic:\nuncaught exception: boom on a worker");
}

// Fatal errors of the shared layers (a broken settings store, ...) take the same report.
TEST(FatalReportDeathTest, FatalErrorHookReports) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ::unsetenv("DISPLAY");
            install_panic_hook();
            util::fatal_error("settings store broken");
        },
        "Quorvalen panic:\nsettings store broken");
}

}  // namespace
}  // namespace qrv_main
