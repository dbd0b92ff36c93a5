// The window icon is the embedded logo, decoded once and shared.

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "resources/app_icon.hpp"

namespace {

TEST(AppIcon, IsTheLogoDecodedOnceForAllCallers) {
    // The vector has its full size before the threads start, and each thread writes only its own
    // element, so no lock is needed. The joins make the results visible here.
    std::vector<std::shared_ptr<const resources::RgbaImage>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = resources::app_icon(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0]->width, 160u);
    EXPECT_EQ(seen[0]->height, 160u);
    EXPECT_EQ(seen[0]->pixels.size(), 160u * 160u * 4u);
    for (const auto& s : seen) {
        // All eight pointers are still held, so equal addresses mean one shared image, not a
        // reused allocation.
        EXPECT_EQ(s.get(), seen[0].get());
    }
    EXPECT_EQ(resources::app_icon().get(), seen[0].get());
}

}  // namespace
