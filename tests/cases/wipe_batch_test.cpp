// The batch a remote wipe records before it switches its cases: one that cannot be read names no
// case anyone could put back, and the take-back of a declined wipe drops it with a log line that
// names the file and why, as the other records of the outboxes are dropped.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cases/sync/wipe_batch.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "cases/sync/wipe_take_back.hpp"
#include "cloud_fixture.hpp"
#include "support/log_capture.hpp"
#include "util/atomic_file.hpp"

namespace {

namespace sync = cases::sync;

class WipeBatchRecord : public cases_test::SettingsCloudTest {};

TEST_F(WipeBatchRecord, ADamagedBatchIsDroppedWithALogLine) {
    struct Damage {
        const char* what;
        std::string text;
        const char* why;  // what the log line says of it
    };
    const Damage damages[] = {
        {"cut short", R"({"wipe":"w","cases":[["c1","srv-1"],)", ""},
        {"not JSON", "\x01\x02 not a record", ""},
        {"not an object", R"([["c1","srv-1"]])", "not an object"},
        {"no list of cases", R"({"wipe":"w","cases":{"c1":"srv-1"}})", "`cases` is not an array"},
    };
    const std::filesystem::path batch = config_dir() / sync::kWipeBatchFile;
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        ASSERT_TRUE(sync::mark_wipe_started());
        ASSERT_TRUE(util::write_file_atomic(batch, d.text));
        const test_support::LogCapture log("cases::sync");
        // The user chooses a storage mode: the wipe is declined and taken back.
        ASSERT_TRUE(sync::apply_storage_choice_to_wipe(sync::wipe_marks_written()));
        EXPECT_FALSE(std::filesystem::exists(batch)) << "the damaged batch stays";
        EXPECT_FALSE(sync::wipe_marked());
        EXPECT_TRUE(log.logged(spdlog::level::warn, {"wipe batch dropped", batch.string(), d.why}))
            << "no log line names the dropped batch";
    }
}

}  // namespace
