// The start-up sweep of recordings: what nobody uses goes, what a live process holds or just
// made stays, and nothing else in the folder is touched. Restart states stay for the start that
// takes them up.

#include <gtest/gtest.h>

#include <fstream>

#include "recording/recording_leftovers.hpp"
#include "recording/temp_video_files.hpp"
#include "support/file_holder.hpp"
#include "support/temp_dir.hpp"

namespace recording {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void make_old(const fs::path& p) {
    std::ofstream(p) << "x";
    fs::last_write_time(p, fs::file_time_type::clock::now() - 5min);
}

TEST(RecordingLeftovers, OnlyUnusedRecordingsOfTheProgramGo) {
    test_support::TempDir dir;
    struct Case {
        const char* name;
        bool swept;
    };
    const Case cases[] = {
        {"quorvalen-recording-1765670400123456789.mp4", true},
        {"quorvalen-recording-7.mp4.tmp", true},
        {"quorvalen-state-42.json", false},
        {"quorvalen-state-42.json.tmp", true},
        {"quorvalen-recording-.mp4", false},
        {"quorvalen-recording-7a.mp4", false},
        {"quorvalen-recording-7.mkv", false},
        {"quorvalen-state-1.json.bak", false},
        {"quorvalen-clip-1.mp4", false},
        {"gravacao.mp4", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_recording_leftover_name(c.name), c.swept) << c.name;
        make_old(dir / c.name);
    }
    fs::create_directory(dir / "quorvalen-recording-9.mp4");  // not a file: never ours to empty
    fs::create_symlink(dir / "gravacao.mp4", dir / "quorvalen-recording-10.mp4");

    EXPECT_EQ(remove_unused_recordings(dir.path()), 3u);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.swept) << c.name;
    EXPECT_TRUE(fs::is_directory(dir / "quorvalen-recording-9.mp4"));
    EXPECT_TRUE(fs::is_symlink(dir / "quorvalen-recording-10.mp4"));
}

TEST(RecordingLeftovers, FilesInUseOrJustWrittenStay) {
    test_support::TempDir dir;
    const fs::path held = dir / "quorvalen-recording-1.mp4";
    const fs::path staging = dir / "quorvalen-recording-2.mp4.tmp";
    const fs::path staging_base = dir / "quorvalen-recording-2.mp4";
    const fs::path played = dir / "quorvalen-recording-3.mp4";
    const fs::path fresh = dir / "quorvalen-recording-4.mp4";
    for (const auto& p : {held, staging, staging_base, played}) make_old(p);
    std::ofstream(fresh) << "{}";

    // Held by another process, as the recorder holds its state and output while it runs.
    test_support::FileHolder holder({held, staging_base});
    ASSERT_TRUE(holder.holding()) << holder.start_error();
    // Registered as this process's temporary video, as the resumed program registers its recording.
    register_temp_video_file(played);

    EXPECT_EQ(remove_unused_recordings(dir.path()), 0u);
    for (const auto& p : {held, staging, staging_base, played, fresh}) EXPECT_TRUE(fs::exists(p)) << p;

    holder.release();
    ASSERT_TRUE(take_temp_video_file(played));
    EXPECT_EQ(remove_unused_recordings(dir.path()), 4u);
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_EQ(remove_unused_recordings(dir.path(), 0s), 1u);
}

TEST(FileHolderChild, Holds) { test_support::hold_files_until_killed(); }

}  // namespace
}  // namespace recording
