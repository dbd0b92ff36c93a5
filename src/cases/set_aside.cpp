/*
 * Renames a file to a stamped name in its own folder and, in a separate call, deletes the oldest
 * of such copies. The file names hold all the state: move_aside and prune_set_aside both scan the
 * folder and read the stamps back through stamp_of, so the format that move_aside writes and the
 * one stamp_of accepts must change together.
 */
#include "cases/set_aside.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "util/fs_quiet.hpp"
#include "util/sys_error.hpp"

namespace cases {
namespace {

namespace fs = std::filesystem;

// Compared in declaration order, seconds first, and as numbers: 100-2 ranks below 100-10, though
// as text it would sort after it.
struct Stamp {
    long long seconds = 0;
    unsigned long long n = 0;
    auto operator<=>(const Stamp&) const = default;
};

// The stamp of a set-aside copy of `base` ("<base>.unreadable-<seconds>-<n>"), or nothing for
// any other name (companions ending "-wal" or "-shm" included).
std::optional<Stamp> stamp_of(std::string_view name, std::string_view base) {
    if (!name.starts_with(base)) return std::nullopt;
    name.remove_prefix(base.size());
    if (!name.starts_with(kSetAsideMark)) return std::nullopt;
    name.remove_prefix(kSetAsideMark.size());
    Stamp s;
    const char* end = name.data() + name.size();
    auto [p, ec] = std::from_chars(name.data(), end, s.seconds);
    if (ec != std::errc() || p == end || *p != '-') return std::nullopt;
    auto [q, ec2] = std::from_chars(p + 1, end, s.n);
    // The number must reach the end of the name, which is what turns down "100-2-wal".
    if (ec2 != std::errc() || q != end) return std::nullopt;
    return s;
}

fs::path with_suffix(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    out += std::string(suffix);
    return out;
}

}  // namespace

util::Result<fs::path> move_aside(const fs::path& file) {
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Numbered after every copy of the same second, so that a newer copy never takes the name
    // of one that was pruned and sorts as the newest.
    unsigned long long first = 1;
    const std::string base = file.filename().string();
    std::error_code ec;
    // A folder that cannot be read just ends the scan; the loop below still steps past names that
    // are taken.
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        // With copies 1 and 3 left from this second, first becomes 4 and the free 2 is passed
        // over.
        if (auto s = stamp_of(it->path().filename().string(), base); s && s->seconds == secs) first = std::max(first, s->n + 1);
    }
    for (unsigned long long n = first; n < first + 1000; ++n) {
        const fs::path aside = with_suffix(file, fmt::format("{}{}-{}", kSetAsideMark, secs, n));
        // RENAME_NOREPLACE makes the test for a free name and the move one step: a name taken in
        // between gives EEXIST and the next number, not an overwritten copy.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno != EEXIST) return util::fail("move {} aside: {}", file.filename().string(), util::sys_error(errno));
    }
    return util::fail("move {} aside: no free name", file.filename().string());
}

std::size_t prune_set_aside(const fs::path& file, std::size_t keep) {
    const std::string base = file.filename().string();
    std::vector<std::pair<Stamp, fs::path>> copies;
    std::error_code ec;
    // The copies are collected first and removed after the scan, so the folder is not changed
    // while it is read.
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        if (auto s = stamp_of(it->path().filename().string(), base)) copies.emplace_back(*s, it->path());
    }
    if (copies.size() <= keep) return 0;
    // Newest first, so the copies from index `keep` on are the oldest: of five with keep 3,
    // indexes 3 and 4 go.
    std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::size_t removed = 0;
    for (size_t i = keep; i < copies.size(); ++i) {
        const fs::path& p = copies[i].second;
        util::remove_file_quiet(p);
        util::remove_file_quiet(with_suffix(p, "-wal"));
        util::remove_file_quiet(with_suffix(p, "-shm"));
        ++removed;
    }
    return removed;
}

// Finds the mark anywhere in the name, so it also accepts the companions that stamp_of refuses.
bool is_set_aside_name(std::string_view name) { return name.find(kSetAsideMark) != std::string_view::npos; }

}  // namespace cases
