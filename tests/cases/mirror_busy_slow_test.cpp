// A mirror that another connection holds locked is never deleted or moved aside.

#include <gtest/gtest.h>

#include "cases/crypto/sodium.hpp"
#include "cases/mirror/open.hpp"
#include "test_support.hpp"

using namespace cases::mirror;

TEST(MirrorOpenSlow, LockedMirrorIsLeftAlone) {
    cases_test::TempDir dir;
    MirrorOpenGuard guard;
    cases::crypto::CaseDataKey key;
    // Loaded rather than Created, because a newly created key is itself a reason to move an
    // existing mirror aside.
    key.state = cases::crypto::DataKeyState::Loaded;
    cases::crypto::random_bytes(key.key.data(), key.key.size());

    auto holder = open_mirror_in(dir.path(), key, guard);
    ASSERT_TRUE(holder.has_value());
    // In WAL mode BEGIN EXCLUSIVE alone still lets readers in, so the locking mode is set as well.
    ASSERT_TRUE(holder->exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"
                             " INSERT INTO vehicles (external_id) VALUES ('held');").has_value());

    auto second = open_mirror_in(dir.path(), key, guard);  // waits out the busy timeout
    EXPECT_FALSE(second.has_value());
    // "unreadable" is part of the name given to a mirror that was moved aside.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("unreadable"), std::string::npos);

    ASSERT_TRUE(holder->exec("COMMIT").has_value());
    // Exclusive locking mode keeps the file locked after COMMIT, so the connection has to be
    // closed before the third open can succeed.
    holder.reset();
    auto third = open_mirror_in(dir.path(), key, guard);
    ASSERT_TRUE(third.has_value());
    auto st = Statement::prepare(*third, "SELECT external_id FROM vehicles");
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(*st->text(0), "held");
}
