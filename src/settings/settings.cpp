/*
 * Maps enumeration values to display symbols and message ids by using the numeric code as an index
 * into a fixed table. Each table must follow the order of its enum in settings.hpp, and there is
 * no range check. The views point to string literals, so callers may keep them.
 */
#include "settings/settings.hpp"

namespace settings {

std::string_view pressure_unit_symbol(PressureUnit u) {
    // MILLIBAR has code 3 and so gives "mbar".
    static constexpr std::string_view kSymbols[] = {"kPa", "psi", "bar", "mbar"};
    return kSymbols[static_cast<size_t>(u)];
}

std::string_view message_id(RecordingQualityPreset p) {
    static constexpr std::string_view kIds[] = {"recording-quality-small", "recording-quality-standard",
                                                "recording-quality-high"};
    return kIds[static_cast<size_t>(p)];
}

std::string_view message_id(GarageSort s) {
    static constexpr std::string_view kIds[] = {"garage-sort-updated", "garage-sort-created", "garage-sort-plate"};
    return kIds[static_cast<size_t>(s)];
}

std::string_view message_id(ProblemSort s) {
    static constexpr std::string_view kIds[] = {"problem-sort-updated", "problem-sort-created"};
    return kIds[static_cast<size_t>(s)];
}

std::string_view message_id(SortDir d) {
    // This overload serves any SortDir, so problem_sort_dir gets these ids as well.
    static constexpr std::string_view kIds[] = {"garage-dir-asc", "garage-dir-desc"};
    return kIds[static_cast<size_t>(d)];
}

std::string_view message_id(CaseStorageMode m) {
    static constexpr std::string_view kIds[] = {"case-storage-cloud", "case-storage-local"};
    return kIds[static_cast<size_t>(m)];
}

}  // namespace settings
