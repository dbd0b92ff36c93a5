#pragma once
// The text of settings.json: a pretty-printed object with every field in declaration order,
// and its all-or-nothing reader.

#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.hpp"
#include "util/result.hpp"

namespace settings {

// Two-space indent, line feeds only, no final line feed; arrays one element per line. A
// non-finite atmospheric_pressure (never expected) is written as its default 102.3.
[[nodiscard]] std::string write_settings_json(const Settings& s);

// Accepts the whole text or nothing: an object with every required key, no duplicate keys,
// values of exactly the field's type and range. Unknown keys are skipped.
[[nodiscard]] util::Result<Settings> read_settings_json(std::string_view text);

// A record read from a text, with the keys of the fields the text did not name (a file of an
// earlier release lacks the newer ones): those fields hold what a missing key gives, which is
// no value the file chose.
struct ReadRecord {
    Settings settings;
    std::vector<std::string_view> missing_keys;  // as in the field list, which outlives them

    [[nodiscard]] bool names(std::string_view key) const;
};

// read_settings_json, telling which keys were missing.
[[nodiscard]] util::Result<ReadRecord> read_settings_record(std::string_view text);

}  // namespace settings
