// The executable leaves its large optional libraries to be loaded when first used: none of them
// may appear among the libraries the loader maps at start-up. A function called from one of them
// without a stub in the list puts the library back there, which this catches.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher.hpp"

namespace {

std::vector<std::string> needed_libraries(const std::string& file) {
    std::vector<std::string> out;
    const std::string command = "objdump -p '" + file + "'";
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char name[256];
        if (std::sscanf(line, " NEEDED %255s", name) == 1) out.emplace_back(name);
    }
    ::pclose(p);
    return out;
}

TEST(LazyLibraries, StartUpMapsNoneOfThem) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the stubs exist for x86-64 only";
#endif
    const auto needed = needed_libraries(test_launch::program().string());
    ASSERT_FALSE(needed.empty()) << "objdump found no NEEDED entries";
    for (const std::string& lib : needed) {
        for (const char* lazy : {"libavcodec", "libavformat", "libswscale", "librsvg", "libcurl", "libsecret",
                                 "libzip", "libsqlcipher"}) {
            EXPECT_NE(lib.rfind(lazy, 0), 0u) << lib << " is loaded at start-up";
        }
    }
}

}  // namespace
