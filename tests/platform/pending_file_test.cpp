/*
 * Checks the life of a PendingFile: created beside a target, written through its descriptor, then
 * either published under the target's name or dropped. The tests run with the file unnamed and
 * with it under a staging name, since both must give the same result. Each lets the object go out
 * of scope before looking at the folder, so what its destructor leaves behind is checked too.
 */
#include "platform/pending_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is destroyed at the end of the statement, which closes the file, so the
// text can be read back at once.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// One starting position: whether the pending file is asked to have no folder entry, and whether
// the target already holds a file.
struct Layout {
    bool unnamed;
    bool target_exists;
    std::string label() const {
        return std::string(unnamed ? "unnamed" : "staging name") + (target_exists ? ", over a file" : ", new name");
    }
};

const Layout kSetups[] = {{true, false}, {true, true}, {false, false}, {false, true}};

platform::PendingFile written(const fs::path& target, bool unnamed, const std::string& text) {
    auto created = platform::PendingFile::create(target, unnamed);
    EXPECT_TRUE(created) << (created ? "" : created.error());
    platform::PendingFile f = std::move(created).value();  // throws, failing the test, when not created
    // Without this check a fallback to the staging name would let the unnamed cases pass while
    // testing the other path.
    EXPECT_EQ(f.unnamed(), unnamed);
    EXPECT_EQ(::write(f.fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    return f;
}

TEST(PendingFile, IsNamedOnlyWhenPublishedAndReplacesTheTarget) {
    for (const Layout& s : kSetups) {
        SCOPED_TRACE(s.label());
        test_support::TempDir dir;
        const fs::path target = dir / "p.zip";
        if (s.target_exists) write(target, "old");
        const std::set<std::string> before = names(dir.path());
        {
            platform::PendingFile f = written(target, s.unnamed, "new");
            if (s.unnamed) {
                EXPECT_EQ(names(dir.path()), before) << "nothing shows while it is written";
            }
            ASSERT_TRUE(f.publish());
        }
        EXPECT_EQ(read(target), "new");
        EXPECT_EQ(names(dir.path()), std::set<std::string>{"p.zip"});
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // The mask keeps the permission bits with setuid, setgid and sticky, so 0600 means owner
        // read and write and nothing else. It must hold over an old file too, whose own mode came
        // from the umask.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // A second link would mean the staging name still points at the published file.
        EXPECT_EQ(st.st_nlink, 1u);

        // One never published leaves the folder as it was.
        { platform::PendingFile dropped = written(target, s.unnamed, "dropped"); }
        EXPECT_EQ(read(target), "new");
        EXPECT_EQ(names(dir.path()), std::set<std::string>{"p.zip"});
    }
}

// Another user of the folder moves the file away from its staging name and puts one of theirs
// there: naming fails and the target is as it was.
TEST(PendingFile, RefusesAFileSwappedInUnderTheStagingName) {
    for (const Layout& s : kSetups) {
        SCOPED_TRACE(s.label());
        test_support::TempDir dir;
        const fs::path target = dir / "p.zip";
        if (s.target_exists) write(target, "old");
        {
            platform::PendingFile f = written(target, s.unnamed, "new");
            // The callback runs while the file has its staging name but not yet the target's. That
            // holds for an unnamed file as well: the rename below would throw if nothing were
            // there.
            auto r = f.publish([&](const fs::path& staging) {
                EXPECT_EQ(staging, dir / "p.zip.part");
                fs::rename(staging, dir / "taken");
                write(staging, "theirs");
            });
            ASSERT_FALSE(r);
        }
        if (s.target_exists) {
            EXPECT_EQ(read(target), "old");
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        // The file moved away keeps its bytes, so the clean-up does not follow it to its new name.
        EXPECT_EQ(read(dir / "taken"), "new");
        EXPECT_EQ(read(dir / "p.zip.part"), "theirs") << "their file is left where they put it";
    }
}

TEST(PendingFile, AFolderAtTheTargetStaysAndNothingIsLeft) {
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed);
        test_support::TempDir dir;
        const fs::path target = dir / "p.zip";
        fs::create_directory(target);
        write(target / "inside", "kept");
        {
            platform::PendingFile f = written(target, unnamed, "new");
            // A file cannot be renamed over a folder, so publish fails and the destructor has to
            // remove the staging entry.
            EXPECT_FALSE(f.publish());
        }
        EXPECT_EQ(read(target / "inside"), "kept");
        EXPECT_EQ(names(dir.path()), std::set<std::string>{"p.zip"});
    }
    test_support::TempDir dir;
    // With no parent folder the failure comes from create, before there is anything to write to.
    EXPECT_FALSE(platform::PendingFile::create(dir / "missing" / "p.zip"));
}

}  // namespace
