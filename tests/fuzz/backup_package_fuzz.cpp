// The document "dados.json" of a backup package and the import's checks on it: what reads is
// written, and the written document reads back into one that writes the same text.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cases/backup/package.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto p = cases::backup::read_package(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!p) return 0;
    (void)cases::backup::check_package_ids(*p);
    for (const auto& m : p->media) (void)cases::backup::unsafe_entry_name(m.file);
    const std::string text = cases::backup::write_package(*p);
    auto back = cases::backup::read_package(text);
    if (!back || cases::backup::write_package(*back) != text) std::abort();
    return 0;
}
