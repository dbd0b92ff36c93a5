// The delivered-cases map as it stands in its file: read from a file of the input's bytes in a
// private folder; whatever it holds, a map that is read writes and reads back equal.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cases/sync/delivered.hpp"

namespace {

const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-delivered-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path file = folder() / "cases-delivered.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    bool damaged = false;
    const cases::sync::DeliveredMap map = cases::sync::read_json_map(file, &damaged);
    const std::filesystem::path copy = folder() / "again.json";
    if (!cases::sync::write_json_map_atomic(copy, map)) std::abort();
    bool again_damaged = false;
    if (cases::sync::read_json_map(copy, &again_damaged) != map || again_damaged) std::abort();
    return 0;
}
