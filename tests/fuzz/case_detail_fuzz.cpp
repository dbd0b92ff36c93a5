// A case record from the cloud, the mirror or a backup: what reads is written, and the written
// text reads back into an equal record.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cases/model/case_detail.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto d = cases::CaseDetail::from_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!d) return 0;
    const std::string text = d->to_json();
    auto back = cases::CaseDetail::from_json(text);
    if (!back || back->to_json() != text) std::abort();
    return 0;
}
