// One input per process for afl-fuzz (forkserver mode with afl-g++ instrumentation): the input
// comes from the file named by the first argument, or from stdin.

#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    std::FILE* f = argc > 1 ? std::fopen(argv[1], "rb") : stdin;
    if (f == nullptr) return 2;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    if (f != stdin) std::fclose(f);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 0;
}
