// The Secret Service backend without a reachable service: both directions report Unavailable
// (never Invalid), so the vault keeps its key file instead of replacing the key.

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/key_protection.hpp"

TEST(SecretServiceProtector, NoServiceIsUnavailable) {
    // A session bus address that leads nowhere; set before the first bus connection.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qrv-test-bus", 1);
    auto p = platform::secret_service_protector();
    const std::vector<uint8_t> bytes(73, 0x01);

    auto wrapped = p->protect(bytes);
    ASSERT_FALSE(wrapped.has_value());
    EXPECT_EQ(wrapped.error().kind, platform::ProtectFailure::Unavailable) << wrapped.error().message;

    auto opened = p->unprotect(bytes);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().kind, platform::ProtectFailure::Unavailable) << opened.error().message;
}
