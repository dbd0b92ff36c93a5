#pragma once
// The text of settings.json: a pretty-printed object with every field in declaration order,
// and its all-or-nothing reader.

#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.hpp"
#include "util/result.hpp"

namespace settings {

// Keys of fields as the field list names them (settings_fields.hpp), which outlives them.
using FieldKeys = std::vector<std::string_view>;

// Every field's key, in file order.
[[nodiscard]] FieldKeys all_field_keys();

// The member that lists the fields whose values no one chose: those a window that started over
// a file it did not accept still holds as it started, which other windows must not take for
// choices made there. Written after the fields, and only when the list is not empty; a reader of an earlier
// release skips it as an unknown key, and a file without it holds a choice in every field.
inline constexpr std::string_view kNotChosenKey = "keys_not_chosen";

// Two-space indent, line feeds only, no final line feed; arrays one element per line. A
// non-finite atmospheric_pressure (never expected) is written as its default 102.3. The keys of
// `not_chosen` go under kNotChosenKey, in file order.
[[nodiscard]] std::string write_settings_json(const Settings& s, const FieldKeys& not_chosen = {});

// Accepts the whole text or nothing: an object with every required key, no duplicate keys,
// values of exactly the field's type and range. Unknown keys are skipped.
[[nodiscard]] util::Result<Settings> read_settings_json(std::string_view text);

// A record read from a text, with the keys of the fields the text did not name (a file of an
// earlier release lacks the newer ones): those fields hold what a missing key gives, which is
// no value the file chose; nor are those it lists under kNotChosenKey.
struct ReadRecord {
    Settings settings;
    FieldKeys missing_keys;
    // Listed under kNotChosenKey, in file order; what is not the name of a field is passed over,
    // and a member that is not a list names none.
    FieldKeys not_chosen;

    // Whether the file holds a choice for the field: it names it, and not as one of not_chosen.
    [[nodiscard]] bool names(std::string_view key) const;
};

// read_settings_json, telling which keys were missing.
[[nodiscard]] util::Result<ReadRecord> read_settings_record(std::string_view text);

}  // namespace settings
