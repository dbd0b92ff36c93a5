// File dialogs through zenity, started with posix_spawn from an argv array: a file name or a
// filter text reaches it as one argument, whatever characters it holds. The chosen path is
// read from its standard output; exit status 1 means cancelled.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "platform/file_dialog.hpp"
#include "platform/process.hpp"
#include "util/sys_error.hpp"
#include "util/unique_fd.hpp"

namespace platform {
namespace {

// A path longer than this is not something a dialog gives back.
constexpr size_t kMaxOutput = 64 * 1024;

class ZenityFileDialog final : public FileDialog {
public:
    util::Result<std::optional<ChosenFile>> save_file(const SaveFileRequest& request) override {
        return run(zenity_save_argv(request));
    }
    util::Result<std::optional<ChosenFile>> open_file(const OpenFileRequest& request) override {
        return run(zenity_open_argv(request));
    }

private:
    static util::Result<std::optional<ChosenFile>> run(std::vector<std::string> argv) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return util::fail("file dialog: pipe: {}", util::sys_error(errno));
        util::UniqueFd read_end(fds[0]);
        util::UniqueFd write_end(fds[1]);
        SpawnOptions options;
        options.argv = std::move(argv);
        options.stdout_fd = write_end.get();
        auto child = spawn(options);
        write_end.reset();  // only the child writes now; EOF comes when it exits
        if (!child) return util::fail("file dialog: {}", child.error());

        std::string out;
        char buf[4096];
        bool too_long = false;
        for (;;) {
            const ssize_t n = ::read(read_end.get(), buf, sizeof buf);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (out.size() + static_cast<size_t>(n) > kMaxOutput) too_long = true;
            if (!too_long) out.append(buf, static_cast<size_t>(n));
        }
        auto status = reap(*child);
        if (!status) return util::fail("file dialog: {}", status.error());
        if (!status->exited_normally()) return util::fail("file dialog: zenity ended by signal {}", status->signal);
        if (status->code == 1) return std::optional<ChosenFile>{};
        if (status->code != 0) return util::fail("file dialog: zenity exited with status {}", status->code);
        if (too_long) return util::fail("file dialog: answer longer than {} bytes", kMaxOutput);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        if (out.empty()) return std::optional<ChosenFile>{};
        return std::optional<ChosenFile>{ChosenFile{std::filesystem::path(out), std::nullopt}};
    }
};

}  // namespace

namespace {

void add_filters(std::vector<std::string>& argv, const std::vector<FileFilter>& filters) {
    for (const FileFilter& f : filters) {
        // zenity's form is "NAME | PATTERN PATTERN"; a "|" in the name would split it.
        std::string name = f.name;
        for (char& c : name) {
            if (c == '|') c = '/';
        }
        std::string patterns;
        for (const std::string& ext : f.extensions) {
            if (!patterns.empty()) patterns += ' ';
            patterns += "*." + ext;
        }
        argv.push_back(fmt::format("--file-filter={} | {}", name, patterns));
    }
}

}  // namespace

std::vector<std::string> zenity_save_argv(const SaveFileRequest& request) {
    std::vector<std::string> argv = {"zenity", "--file-selection", "--save", "--confirm-overwrite"};
    if (!request.default_name.empty()) argv.push_back("--filename=" + request.default_name);
    add_filters(argv, request.filters);
    return argv;
}

std::vector<std::string> zenity_open_argv(const OpenFileRequest& request) {
    std::vector<std::string> argv = {"zenity", "--file-selection"};
    add_filters(argv, request.filters);
    return argv;
}

std::shared_ptr<FileDialog> system_file_dialog() { return std::make_shared<ZenityFileDialog>(); }

}  // namespace platform
