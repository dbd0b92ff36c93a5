/*
 * Defines the Settings record with its defaults, and the tables that translate enumeration values
 * to and from their names in the file. enum_name indexes a table by code, while enum_from_name
 * searches the same table and turns the position back into a code, so the two agree as long as the
 * table follows the enum. Codes must therefore run from 0 without gaps. A new enumerator needs an
 * entry in its EnumNames table and, where one exists, in the matching table in settings.cpp.
 */
#pragma once
// The user's preferences and the application's small persistent bookkeeping. One process-wide
// value lives in the settings store (store.hpp); the file form is in settings_json.hpp.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/rfc3339.hpp"
#include "util/rgba8.hpp"

namespace settings {

using util::Rgba8;
using util::UtcDateTime;

// Enumerations: the numeric codes are what other parts index or compare by; the file holds
// each value as its variant name (enum_name).
enum class PressureUnit : uint8_t { KPA = 0, PSI = 1, BAR = 2, MILLIBAR = 3 };
enum class DistanceUnit : uint8_t { KM = 0, MI = 1 };
enum class TransducerType : uint8_t { ZXQ = 0, DV63 = 1, LT58 = 2, HW47 = 3, LT90 = 4, LT26 = 5 };
// The codes index the message id tables in settings.cpp as well as the name tables below; this
// holds for the two sort keys, the direction and the storage mode too.
enum class RecordingQualityPreset : uint8_t { Small = 0, Standard = 1, High = 2 };
enum class GarageSort : uint8_t { UpdatedAt = 0, CreatedAt = 1, Plate = 2 };
enum class ProblemSort : uint8_t { UpdatedAt = 0, CreatedAt = 1 };
enum class SortDir : uint8_t { Asc = 0, Desc = 1 };
enum class CaseStorageMode : uint8_t { CloudSync = 0, LocalOnly = 1 };

// The initialisers describe a fresh record, not a file with gaps: for a missing key
// for_each_member gives its own value or rejects the file. A new field needs an entry there too,
// or the walk over the fields passes it by.
struct Settings {
    // A NaN would also make a record compare unequal to itself.
    double atmospheric_pressure = 102.3;  // always finite
    PressureUnit pressure_unit = PressureUnit::KPA;
    DistanceUnit distance_unit = DistanceUnit::KM;
    std::string user_name;
    uint8_t background_transparency_perc = 70;
    Rgba8 primary_rulers_color{255, 0, 0, 255};
    Rgba8 secondary_rulers_color{255, 255, 255, 255};
    Rgba8 primary_reluctor_wheel_markers_color{50, 155, 255, 255};
    Rgba8 intermediate_reluctor_wheel_markers_color{155, 155, 120, 255};
    Rgba8 default_element_color{255, 255, 0, 255};
    Rgba8 default_arrow_color{255, 255, 0, 255};
    Rgba8 default_circle_color{255, 255, 0, 255};
    Rgba8 default_text_color{255, 255, 0, 255};
    // Opaque green in a fresh record, but a file without this key gives the fully transparent {0,
    // 0, 0, 0}; text_color and arrows_color differ in the same way.
    Rgba8 circles_color{0, 255, 0, 255};
    Rgba8 text_color{0, 255, 255, 255};
    Rgba8 arrows_color{255, 255, 0, 255};
    // A file without the two size keys gives 0 for each, not 16 and 14.
    uint16_t text_size = 16;
    uint16_t arrows_size = 14;
    bool ask_language_on_start = true;
    std::string locale = "en";
    // LimitedSettingsText replaces this key's value with null when the file's text is over its
    // limit.
    std::optional<std::string> logo_base64;
    uint32_t logo_max_width = 200;
    uint32_t logo_max_height = 200;
    // Signed, unlike the maximum sizes above, so negative positions can be stored.
    int32_t logo_position_x = 300;
    int32_t logo_position_y = 300;
    std::optional<std::string> last_save_directory;
    bool update_gif = true;
    std::optional<TransducerType> transducer_type = TransducerType::ZXQ;
    bool show_waves_animation_help_message = true;
    // Empty means that no colour is set, which differs from any stored colour, transparent black
    // included.
    std::optional<Rgba8> pw_color_power;
    std::optional<Rgba8> pw_color_exhaust;
    std::optional<Rgba8> pw_color_intake;
    std::optional<Rgba8> pw_color_compression;
    uint8_t recording_fps = 30;
    uint16_t recording_max_duration_minutes = 5;
    RecordingQualityPreset recording_quality_preset = RecordingQualityPreset::Small;
    bool recording_hw_accel = true;
    bool force_software_renderer = false;
    bool recording_overlay_capturable = false;
    // Empty can be told apart from a count of 0 bytes.
    std::optional<uint64_t> storage_used_bytes;
    std::optional<uint64_t> storage_quota_bytes;
    // This is 2^31 bytes, which format_size shows as "2 GB": the quotient 2.0 loses its trailing
    // ".0".
    uint64_t video_cache_cap_bytes = 2'147'483'648ull;
    std::vector<std::string> seen_announcement_ids;
    std::vector<std::string> acted_announcement_ids;
    std::optional<UtcDateTime> last_announcement_check;
    std::optional<std::string> dismissed_update_version;
    std::optional<UtcDateTime> last_update_check;
    bool beta_updates = false;
    GarageSort garage_sort = GarageSort::CreatedAt;
    SortDir garage_sort_dir = SortDir::Asc;
    ProblemSort problem_sort = ProblemSort::CreatedAt;
    SortDir problem_sort_dir = SortDir::Asc;
    bool strip_collapsed = false;
    // Empty until a mode is stored; this is not the same as CloudSync, whose code is 0.
    std::optional<CaseStorageMode> case_storage_mode;

    [[nodiscard]] static Settings defaults() { return Settings{}; }
    // Compares every member, and the pressure exactly, without a tolerance.
    bool operator==(const Settings&) const = default;
};

// ---- enumeration names ------------------------------------------------------------------

template <class E>
struct EnumNames;  // `names`: variant names in code order

// The array length is written by hand. Too many names fail to compile, but too few would leave
// empty names at the end, so it has to change together with the enum.
template <> struct EnumNames<PressureUnit> {
    static constexpr std::array<std::string_view, 4> names{"KPA", "PSI", "BAR", "MILLIBAR"};
};
template <> struct EnumNames<DistanceUnit> {
    static constexpr std::array<std::string_view, 2> names{"KM", "MI"};
};
// The order is that of the codes, not of the numbers in the names: "LT26" is at index 5. The file
// stores these strings, so a changed spelling no longer matches files written before.
template <> struct EnumNames<TransducerType> {
    static constexpr std::array<std::string_view, 6> names{"ZXQ", "DV63", "LT58", "HW47", "LT90", "LT26"};
};
template <> struct EnumNames<RecordingQualityPreset> {
    static constexpr std::array<std::string_view, 3> names{"Small", "Standard", "High"};
};
template <> struct EnumNames<GarageSort> {
    static constexpr std::array<std::string_view, 3> names{"UpdatedAt", "CreatedAt", "Plate"};
};
template <> struct EnumNames<ProblemSort> {
    static constexpr std::array<std::string_view, 2> names{"UpdatedAt", "CreatedAt"};
};
template <> struct EnumNames<SortDir> {
    static constexpr std::array<std::string_view, 2> names{"Asc", "Desc"};
};
template <> struct EnumNames<CaseStorageMode> {
    static constexpr std::array<std::string_view, 2> names{"CloudSync", "LocalOnly"};
};

// The variant name as written in the settings file ("KPA", "CloudSync").
template <class E>
[[nodiscard]] constexpr std::string_view enum_name(E e) {
    // `e` must be a declared value; the index is not checked.
    return EnumNames<E>::names[static_cast<size_t>(e)];
}

// The value whose variant name is exactly `name` (case included).
template <class E>
[[nodiscard]] constexpr std::optional<E> enum_from_name(std::string_view name) {
    const auto& names = EnumNames<E>::names;
    // The position found is the code: "MI" matches at index 1 and gives DistanceUnit::MI, while
    // "mi" matches nothing and gives an empty result.
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<E>(i);
    }
    return std::nullopt;
}

// Unit symbol shown beside pressures: "kPa", "psi", "bar", "mbar".
[[nodiscard]] std::string_view pressure_unit_symbol(PressureUnit u);

// Message ids of the values offered in the settings and case-browser dialogs.
[[nodiscard]] std::string_view message_id(RecordingQualityPreset p);
// The argument's type picks the overload, so GarageSort and ProblemSort get different ids even
// where their codes are equal.
[[nodiscard]] std::string_view message_id(GarageSort s);
[[nodiscard]] std::string_view message_id(ProblemSort s);
[[nodiscard]] std::string_view message_id(SortDir d);
[[nodiscard]] std::string_view message_id(CaseStorageMode m);

}  // namespace settings
