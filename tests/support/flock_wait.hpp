#pragma once
// Whether a process waits for a flock that another one holds on a file, as /proc/locks lists a
// blocked request: "N: -> FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> ...". The file is
// named because a process may wait on several locks at once (a second window waits for the
// outboxes' lock all along).

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace test_support {

inline bool waits_for_flock(pid_t pid, const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    const std::string of_pid = " " + std::to_string(pid) + " ";
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        if (line.find("-> FLOCK") == std::string::npos) continue;
        const size_t at = line.find(of_pid);
        if (at != std::string::npos && line.find(inode, at) != std::string::npos) return true;
    }
    return false;
}

}  // namespace test_support
