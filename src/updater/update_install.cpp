/*
 * Downloads, checks and installs a new executable, reporting each stage as a message on a channel.
 * The downloaded bytes stay in one buffer that is hashed, checked against the signature and then
 * written, so what is installed is what was checked. A cancel is honoured up to begin_install;
 * after that the job runs to Installed or Failed. The old program is kept beside the new one under
 * a second name, which restore_previous_executable moves back and tidy_beside_executable deletes.
 */
#include "updater/update_install.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cases/api/media_upload.hpp"
#include "platform/process.hpp"
#include "util/app_version.hpp"
#include "util/atomic_file.hpp"
#include "util/background_job.hpp"
#include "util/fs_quiet.hpp"

namespace updater {
namespace {

namespace rd = platform::resumable_download;

// The result is a view into the argument, which must outlive it. Text of blanks only gives an
// empty view.
std::string_view trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Lengths must match as well, so a truncated or empty expected digest never passes.
bool same_digest(std::string_view got, std::string_view expected) {
    return std::ranges::equal(got, expected, [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

rd::DownloadOptions job_options(const Manifest& m, const InstallEnv& env) {
    rd::DownloadOptions o = env.download;
    o.expected_size = m.size;
    // The stated size can only tighten the limit: 5000 gives 5000, while 0 or a size above
    // kMaxProgramBytes gives kMaxProgramBytes.
    o.max_bytes = (m.size > 0 && m.size < kMaxProgramBytes) ? m.size : kMaxProgramBytes;
    o.headers = {{"User-Agent", util::user_agent()}};
    return o;
}

}  // namespace

InstallEnv InstallEnv::system() {
    InstallEnv env;
    env.current_exe = [] { return platform::current_exe(); };
    env.key = program_key();
    return env;
}

std::filesystem::path previous_executable(const std::filesystem::path& exe) {
    std::filesystem::path kept = exe;
    // The suffix is added to the file name, app becoming app.previous, so both names share a
    // folder and the hard link and rename stay within one directory.
    kept += ".previous";
    return kept;
}

util::Status replace_executable(const std::filesystem::path& exe, std::span<const uint8_t> bytes) {
    struct stat st{};
    // stat also supplies the permission bits for the new file; without them it could lose its
    // execute permission.
    if (::stat(exe.c_str(), &st) != 0) return util::fail("{}: {}", exe.string(), std::strerror(errno));
    // A second name for the running program's file: the rename below then only moves `exe`
    // on, and the old program stays whole under the kept name.
    const std::filesystem::path kept = previous_executable(exe);
    // link fails when the target name exists, so a copy left by an earlier update has to go first.
    // Finding none is the normal case.
    if (::unlink(kept.c_str()) != 0 && errno != ENOENT) {
        return util::fail("remove {}: {}", kept.string(), std::strerror(errno));
    }
    if (::link(exe.c_str(), kept.c_str()) != 0) {
        return util::fail("keep {}: {}", kept.string(), std::strerror(errno));
    }
    // When the write fails, the kept name is dropped again, since no new program was installed
    // that would need a way back.
    if (auto written = util::write_file_atomic(exe, bytes, st.st_mode & 07777); !written) {
        util::remove_file_quiet(kept);
        return written;
    }
    return {};
}

util::Status restore_previous_executable(const std::filesystem::path& exe) {
    const std::filesystem::path kept = previous_executable(exe);
    // The rename replaces the new program in one step and uses up the kept name, so a second call
    // finds nothing to restore.
    if (::rename(kept.c_str(), exe.c_str()) != 0) {
        return util::fail("restore {}: {}", kept.string(), std::strerror(errno));
    }
    return {};
}

size_t tidy_beside_executable(const std::filesystem::path& exe) {
    size_t removed = util::remove_stale_temporaries(exe);
    // start_new_program in the old process takes the disappearance of this file as proof that the
    // new program works. Calling this too early gives up the way back.
    if (::unlink(previous_executable(exe).c_str()) == 0) ++removed;
    return removed;
}

void apply_update(const Manifest& manifest, const util::Sender<UpdateJobMessage>& tx,
                  const std::shared_ptr<UpdateJobControl>& control, const InstallEnv& env) {
    const auto fail = [&](std::string text) {
        // The message is sent before the repaint is requested, so the frame that follows can find
        // it in the channel.
        tx.send(job::Failed{std::move(text)});
        util::request_repaint();
    };
    // Before the install step a failure after a cancel is not reported: the user already left.
    const auto fail_unless_cancelled = [&](std::string text) {
        // The repaint is still requested, though no message is sent, so that the window can notice
        // the job is over.
        if (control->cancelled()) {
            util::request_repaint();
            return;
        }
        fail(std::move(text));
    };
    if (manifest.url.empty()) return fail_unless_cancelled("manifest has no download url");
    if (manifest.sha256.empty()) return fail_unless_cancelled("manifest has no sha256");

    const std::string url = manifest.url;
    auto bytes = rd::download(
        job_options(manifest, env), [&]() -> std::expected<std::string, std::string> { return url; },
        [&](const rd::DownloadEvent& e) {
            if (const auto* p = std::get_if<rd::Progress>(&e)) {
                tx.send(job::Progress{p->downloaded, p->total});
            } else if (const auto* r = std::get_if<rd::Reconnecting>(&e)) {
                tx.send(job::Reconnecting{r->attempt, r->total});
            }
        },
        [&] { return control->cancelled(); });
    // A cancelled download also arrives here as an error and is then kept silent by
    // fail_unless_cancelled.
    if (!bytes) return fail_unless_cancelled(bytes.error().message);

    const std::string digest = cases::api::sha256_hex(*bytes);
    const std::string_view expected = trim(manifest.sha256);
    if (!same_digest(digest, expected)) {
        return fail_unless_cancelled(fmt::format("sha256 mismatch: got {}, expected {}", digest, manifest.sha256));
    }
    // From here on a cancel is refused; before it, a cancel means nothing is installed.
    if (!control->begin_install()) {
        // begin_install refused because a cancel came first: the verified bytes are dropped and
        // nothing has been written.
        util::request_repaint();
        return;
    }
    tx.send(job::Installing{});

    // The signature is checked before anything is written, so a refused file never reaches
    // the disk.
    if (auto signed_ok = check_program_signature(*bytes, manifest.signature, env.key, manifest.revoked_key_ids);
        !signed_ok) {
        // From this point failures use plain fail, because the cancel can no longer win and the
        // user has to hear the outcome.
        return fail("signature: " + signed_ok.error());
    }
    auto exe = env.current_exe();
    if (!exe) return fail("current_exe: " + exe.error());
    if (!exe->has_parent_path()) return fail("exe has no parent dir");
    if (auto replaced = replace_executable(*exe, *bytes); !replaced) return fail("replace executable: " + replaced.error());
    // Installed carries the path of the replaced executable. Starting it is a separate step, and
    // the kept previous program is still there for a rollback.
    tx.send(job::Installed{*exe});
    util::request_repaint();
}

}  // namespace updater
