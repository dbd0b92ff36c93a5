/*
 * Runs external media tools and turns their output into values that tests can compare. The tools'
 * standard output travels through a pipe into a string, which is then parsed as JSON or cut into
 * frames of equal size. MP4 box types are read without any tool, by a recursive walk over the
 * file's bytes.
 */
#include "media_probe.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

extern char** environ;

namespace screen_recorder::testing {

// Needs at least one argument, the program name, which is searched for in PATH. The status stays
// -1 when the pipe or the spawn fails, or when a signal ends the child.
CommandResult run_command(const std::vector<std::string>& argv) {
    CommandResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read loop would never see the end of the output.
    close(fds[1]);
    if (rc == 0) {
        char buf[65536];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
        // Waiting comes after the pipe is drained, since a child blocked on a full pipe would
        // never exit.
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(fds[0]);
    return r;
}

nlohmann::json probe(const std::filesystem::path& path) {
    const auto r = run_command({"ffprobe", "-v", "error", "-print_format", "json", "-show_streams", "-show_format",
                                "-count_frames", path.string()});
    if (r.status != 0) return nullptr;
    // With exceptions off, malformed output gives a discarded value instead of throwing.
    return nlohmann::json::parse(r.out, nullptr, false);
}

std::vector<std::vector<uint8_t>> decode_rgb_frames(const std::filesystem::path& path, uint32_t width, uint32_t height) {
    const auto r = run_command({"ffmpeg", "-v", "error", "-i", path.string(), "-f", "rawvideo", "-pix_fmt", "rgb24",
                                "-vsync", "passthrough", "-"});
    std::vector<std::vector<uint8_t>> frames;
    // Raw video has no frame marks, so width and height must be the video's own and not zero: 64 ×
    // 48 takes 9216 bytes a frame. An incomplete frame at the end is dropped.
    const size_t frame_bytes = static_cast<size_t>(width) * height * 3;
    for (size_t at = 0; at + frame_bytes <= r.out.size(); at += frame_bytes) {
        frames.emplace_back(r.out.begin() + static_cast<std::ptrdiff_t>(at),
                            r.out.begin() + static_cast<std::ptrdiff_t>(at + frame_bytes));
    }
    return frames;
}

namespace {

void walk(const std::vector<uint8_t>& b, uint64_t start, uint64_t end, std::vector<std::string>& out) {
    static const std::set<std::string> containers = {"moov", "trak", "mdia", "minf", "stbl", "edts"};
    uint64_t p = start;
    while (p + 8 <= end) {
        uint64_t size = (uint64_t{b[p]} << 24) | (uint64_t{b[p + 1]} << 16) | (uint64_t{b[p + 2]} << 8) | b[p + 3];
        uint64_t header = 8;
        // Size 1 means the real size is in the 8 bytes after the type; size 0 means the box runs
        // to the end of the range.
        if (size == 1) {
            size = 0;
            for (int i = 0; i < 8; ++i) size = (size << 8) | b[p + 8 + i];
            header = 16;
        } else if (size == 0) {
            size = end - p;
        }
        const std::string type(b.begin() + static_cast<std::ptrdiff_t>(p + 4), b.begin() + static_cast<std::ptrdiff_t>(p + 8));
        out.push_back(type);
        // The type is already listed when a bad size ends this level. Sizes below the header would
        // stall the loop or read the header as content, and comparing with end - p avoids overflow
        // in p + size.
        if (size < header || size > end - p) return;
        if (containers.count(type)) walk(b, p + header, p + size, out);
        p += size;
    }
}

}  // namespace

std::vector<std::string> box_types(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    walk(b, 0, b.size(), out);
    return out;
}

}  // namespace screen_recorder::testing
