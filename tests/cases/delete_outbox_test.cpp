// The delete-outbox check that holds off writers while a server-only case deletion is queued.

#include "cases/mirror/vehicle_detail.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "mirror_fixture.hpp"
#include "support/env_guard.hpp"
#include "test_support.hpp"

namespace {

// Exercises the pending-deletion check directly on a temporary folder, then through
// store_vehicle_detail, which looks for the same folder under XDG_CONFIG_HOME. Both tests write
// raw text, so malformed files reach the scan unchanged.
void write_text(const std::filesystem::path& p, std::string_view text) {
    cases_test::write_bytes(p, std::vector<uint8_t>(text.begin(), text.end()));
}

// Each file written before the second check misses by one trait: a has another target, b does not
// parse, c is complete but ends in .tmp, d holds the wanted word under external_id, f has a null
// case id. File e then counts with its keys reordered.
TEST(DeleteOutbox, OnlyAQueuedServerOnlyCaseDeletionCounts) {
    cases_test::TempDir dir;
    const auto outbox = dir / "cases-delete-outbox";
    EXPECT_FALSE(cases::sync::has_pending_remote_case_delete_in(outbox));  // missing folder
    std::filesystem::create_directory(outbox);
    write_text(outbox / "a.json", R"({"target":"case","case_client_uuid":"x"})");
    write_text(outbox / "b.json", "not json");
    write_text(outbox / "c.json.tmp", R"({"target":"case_remote_only","case_client_uuid":"y","case_external_id":"s"})");
    write_text(outbox / "d.json", R"({"target":"vehicle","external_id":"case_remote_only"})");
    write_text(outbox / "f.json", R"({"target":"case_remote_only","case_client_uuid":"y","case_external_id":null})");
    EXPECT_FALSE(cases::sync::has_pending_remote_case_delete_in(outbox));
    write_text(outbox / "e.json", R"({"case_external_id":"s","case_client_uuid":"z","target":"case_remote_only"})");
    EXPECT_TRUE(cases::sync::has_pending_remote_case_delete_in(outbox));
}

// Adds nothing to the mirror fixture except a suite name.
class StoreWhileDeletePending : public cases_test::MirrorTest {};

// The first store shows that an empty outbox folder blocks nothing. The second uses a new id,
// srv-w, so a store that went through would raise the count to 2.
TEST_F(StoreWhileDeletePending, VehicleDetailStoreWritesNothing) {
    cases_test::TempDir home;
    const auto outbox = home / "Quorvalen" / "config" / "cases-delete-outbox";
    std::filesystem::create_directories(outbox);
    test_support::EnvGuard env;
    env.set("XDG_CONFIG_HOME", home.path().string());

    cases::VehicleDetail v;
    v.external_id = "srv-v";
    cases::mirror::store_vehicle_detail(shared(), v);
    EXPECT_EQ(count("vehicles"), 1);  // nothing queued: stored

    write_text(outbox / "t.json", R"({"target":"case_remote_only","case_client_uuid":"u","case_external_id":"srv-case"})");
    v.external_id = "srv-w";
    cases::mirror::store_vehicle_detail(shared(), v);
    EXPECT_EQ(count("vehicles"), 1);
}

}  // namespace
