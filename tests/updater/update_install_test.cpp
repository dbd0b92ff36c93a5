/*
 * Runs the update job against a scripted download server and a stand-alone program file in a
 * temporary folder, then looks at the messages sent and at what the folder holds. The fixture
 * prepares a state in which an update succeeds once the new program is served, and each refusal
 * test spoils some part of it before running the job. The job runs on the test's own thread and
 * its messages are collected afterwards. Both programs are shell scripts that print their own
 * name, so which one is installed shows in the bytes and, for the successful update, in the output
 * of running it.
 */
#include "updater/update_install.hpp"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <thread>

#include "announcements/pem_key.hpp"
#include "cases/api/media_upload.hpp"
#include "support/fake_cloud.hpp"
#include "support/signing.hpp"
#include "support/temp_dir.hpp"
#include "util/app_version.hpp"
#include "util/channel.hpp"

namespace {

namespace fs = std::filesystem;
using updater::UpdateJobMessage;

// The span only views the string, so the string must outlive it; the callers pass named constants
// or locals, not temporaries.
std::span<const uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A file that cannot be opened reads as an empty string, so a missing program shows up as a failed
// comparison rather than an exception.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The path is wrapped in single quotes for the shell, so it may hold spaces but no single quote of
// its own. Only standard output is collected, and a failed popen gives an empty string.
std::string run(const fs::path& exe) {
    std::string out;
    if (FILE* pipe = ::popen(("'" + exe.string() + "' --after-update").c_str(), "r")) {
        char buf[256];
        while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
        ::pclose(pipe);
    }
    return out;
}

// The script echoes its arguments through $*, so the output proves both which program ran and what
// it was started with.
const std::string kOldProgram = "#!/bin/sh\necho \"old $*\"\n";
const std::string kNewProgram = "#!/bin/sh\necho \"new $*\"\n";

class UpdateInstall : public ::testing::Test {
public:
    // The refusal and cancel tests also call this themselves to start over within one test. It
    // rewrites the program and the manifest fields set below; a manifest field not named here
    // keeps its value between such calls.
    void SetUp() override {
        exe_ = dir_ / "quorvalen";
        std::ofstream(exe_, std::ios::binary) << kOldProgram;
        fs::permissions(exe_, fs::perms::owner_all);
        // Points the job at the file in the temporary folder, so that the running test binary is
        // not what gets replaced.
        env_.current_exe = [this]() -> util::Result<fs::path> { return exe_; };
        env_.key = {"Test Publisher", publisher_.pem()};
        // Waits of 10 to 20 ms and a single retry keep a failing download from slowing the tests.
        env_.download.backoff_base = std::chrono::milliseconds(10);
        env_.download.backoff_max = std::chrono::milliseconds(20);
        env_.download.max_retries = 1;
        manifest_.version = "4.1.0";
        manifest_.url = cloud_.base_url() + "/dl/quorvalen";
        manifest_.sha256 = cases::api::sha256_hex(bytes_of(kNewProgram));
        manifest_.size = kNewProgram.size();
        // The signature is made over the program's bytes, not over the manifest, so changing the
        // url or size does not spoil it.
        manifest_.signature = publisher_.signature_b64(kNewProgram);
    }

    // Runs the job to its end and returns what it sent.
    std::vector<UpdateJobMessage> run_job(const std::shared_ptr<updater::UpdateJobControl>& control =
                                              std::make_shared<updater::UpdateJobControl>()) {
        auto [tx, rx] = util::make_channel<UpdateJobMessage>();
        updater::apply_update(manifest_, tx, control, env_);
        tx = {};
        std::vector<UpdateJobMessage> out;
        // try_recv does not wait, so this loop relies on apply_update having sent everything by
        // the time it returns. If the job moved to another thread, messages would be missed here.
        for (auto got = rx.try_recv(); got.has_value(); got = rx.try_recv()) out.push_back(std::move(*got));
        return out;
    }
    void serve(const std::string& body) { cloud_.script("GET", "/dl/quorvalen", {.body = body, .content_type = "application/octet-stream"}); }
    // Gives the text of the first failure, or nothing when the job reported none, which is also
    // the answer for an empty list.
    static std::optional<std::string> failure(const std::vector<UpdateJobMessage>& msgs) {
        for (const auto& m : msgs)
            if (const auto* f = std::get_if<updater::job::Failed>(&m)) return f->text;
        return std::nullopt;
    }
    // Counts every entry directly in the folder, so a leftover partial download or backup raises
    // the number.
    [[nodiscard]] size_t files_in_dir() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_.path()), {})); }

    test_support::TempDir dir_;
    test_support::FakeCloud cloud_;
    // Only the publisher's key is placed in the environment; the stranger makes well-formed
    // signatures that the job has no key for.
    test_support::TestSigner publisher_, stranger_;
    fs::path exe_;
    updater::InstallEnv env_;
    updater::Manifest manifest_;
};

TEST_F(UpdateInstall, ReplacesTheProgramWhichThenRunsAsTheNewVersion) {
    serve(kNewProgram);
    // The hash is padded with blanks and a newline and then upper-cased, and the update must still
    // succeed: the comparison has to ignore surrounding whitespace and letter case.
    manifest_.sha256 = "  " + std::string(cases::api::sha256_hex(bytes_of(kNewProgram))) + "\n";
    // toupper is undefined for negative values, hence the step through unsigned char.
    for (char& c : manifest_.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto msgs = run_job();
    ASSERT_FALSE(failure(msgs)) << *failure(msgs);
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back(), UpdateJobMessage(updater::job::Installed{exe_}));
    EXPECT_TRUE(std::ranges::any_of(msgs, [](const auto& m) { return std::holds_alternative<updater::job::Installing>(m); }));
    EXPECT_EQ(read_all(exe_), kNewProgram);
    // The new file must carry the permissions SetUp gave the old one; without the execute bit the
    // run below would fail.
    EXPECT_EQ(fs::status(exe_).permissions() & fs::perms::all, fs::perms::owner_all);
    // Only the replaced program is kept beside it, until the new one has started.
    EXPECT_EQ(read_all(updater::previous_executable(exe_)), kOldProgram);
    // The two entries are the new program and the kept old one, so no download file remains.
    EXPECT_EQ(files_in_dir(), 2u);
    EXPECT_EQ(run(exe_), "new --after-update\n");
    EXPECT_EQ(cloud_.requests().back().user_agent, util::user_agent());
}

// Every refusal leaves the old program in place, and nothing beside it.
TEST_F(UpdateInstall, RefusalsLeaveTheOldProgram) {
    // Only the start of the message is compared, because some texts continue with details such as
    // the hash that was found.
    struct Case {
        const char* name;
        std::function<void(UpdateInstall&)> arrange;
        std::string expected_prefix;
    };
    // This script is 24 bytes long, the same as the new program, so the size check cannot catch it
    // and the hash has to.
    const std::string tampered = "#!/bin/sh\necho \"bad $*\"\n";
    const std::vector<Case> cases = {
        {"no url", [](UpdateInstall& t) { t.manifest_.url.clear(); }, "manifest has no download url"},
        {"no sha256", [](UpdateInstall& t) { t.manifest_.sha256.clear(); }, "manifest has no sha256"},
        {"tampered binary", [&](UpdateInstall& t) { t.serve(tampered); }, "sha256 mismatch: got "},
        {"tampered binary with matching hash",
         [&](UpdateInstall& t) {
             // Hash and size are made to agree with the tampered bytes, which leaves the signature
             // as the only check that can refuse them.
             t.serve(tampered);
             t.manifest_.sha256 = cases::api::sha256_hex(bytes_of(tampered));
             t.manifest_.size = tampered.size();
         },
         "signature: not signed by publisher key \"Test Publisher\""},
        {"signature by another key",
         [](UpdateInstall& t) {
             t.serve(kNewProgram);
             t.manifest_.signature = t.stranger_.signature_b64(kNewProgram);
         },
         "signature: not signed by publisher key"},
        {"no signature",
         [](UpdateInstall& t) {
             t.serve(kNewProgram);
             t.manifest_.signature.clear();
         },
         "signature: the manifest gives no signature"},
        {"revoked key",
         [](UpdateInstall& t) {
             t.serve(kNewProgram);
             auto id = updater::program_key_id(t.publisher_.public_key());
             // The id is upper-cased and placed second in the list, so the lookup must ignore case
             // and go past the first entry.
             for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             t.manifest_.revoked_key_ids = {"0000000000000000", id};
         },
         "signature: publisher key \"Test Publisher\" ("},
        {"oversized download",
         [](UpdateInstall& t) {
             t.serve(kNewProgram);
             // The 24-byte body still matches its hash and signature; a declared size of 4 is what
             // makes the download itself stop.
             t.manifest_.size = 4;
         },
         "download exceeds size cap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange(*this);
        const auto msgs = run_job();
        const auto text = failure(msgs);
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->starts_with(c.expected_prefix)) << *text;
        EXPECT_EQ(read_all(exe_), kOldProgram);
        EXPECT_EQ(files_in_dir(), 1u);
    }
}

TEST_F(UpdateInstall, ReadOnlyFolderFailsClearlyAndChangesNothing) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    serve(kNewProgram);
    // Read and execute still let the job find and read the program, but nothing in the folder can
    // be created, renamed or removed.
    fs::permissions(dir_.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const auto msgs = run_job();
    // Write access comes back before the assertions, since one that returns early would otherwise
    // leave a folder whose entries cannot be deleted.
    fs::permissions(dir_.path(), fs::perms::owner_all);
    const auto text = failure(msgs);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with("replace executable: ")) << *text;
    EXPECT_EQ(read_all(exe_), kOldProgram);
}

// A cancel before the install step means nothing is installed and nothing is reported; once
// the job has claimed the install, a cancel is refused.
TEST_F(UpdateInstall, CancelExcludesInstall) {
    serve(kNewProgram);
    auto control = std::make_shared<updater::UpdateJobControl>();
    EXPECT_TRUE(control->cancel());
    // An empty list means not even a failure message: a cancelled job stays silent.
    EXPECT_TRUE(run_job(control).empty());
    EXPECT_EQ(read_all(exe_), kOldProgram);

    SetUp();
    serve(kNewProgram + "x");  // fails its hash after the cancel: still silent
    control = std::make_shared<updater::UpdateJobControl>();
    control->cancel();
    EXPECT_TRUE(run_job(control).empty());

    // The claim and the cancel exclude each other: whichever comes first wins. After begin_install
    // the cancel returns false and leaves cancelled() false as well, so the job does not see a
    // request that was turned down.
    updater::UpdateJobControl installing;
    EXPECT_TRUE(installing.begin_install());
    EXPECT_FALSE(installing.cancel());
    EXPECT_FALSE(installing.cancelled());
}

}  // namespace
