/*
 * Converts a settings record to JSON text and back, one field at a time. Both directions walk the
 * same field list and let the field's C++ type pick a write_value or read_value overload, so a
 * field of a new type needs one of each, agreeing on the form. Reading goes from the text through
 * a parsed Value tree to a ReadRecord, and an error in one field travels up as a Status and
 * rejects the whole text.
 */
#include "settings/settings_json.hpp"

#include <vector>

#include <algorithm>
#include <cmath>
#include <concepts>
#include <span>
#include <limits>
#include <type_traits>

#include "settings/settings_fields.hpp"
#include "util/json.hpp"

namespace settings {

namespace {

namespace json = util::json;
using json::Value;
using util::Status;

// An enumeration qualifies once EnumNames is specialised for it with a names member; it then goes
// into the file by name, not by number.
template <class T>
concept Enumeration = requires { EnumNames<T>::names; };

// ---- writing ------------------------------------------------------------------------------

void write_value(std::string& out, double v) { json::write_f64(out, v); }
// bool also satisfies std::integral; this non-template overload wins over that template, which
// would write true as 1.
void write_value(std::string& out, bool v) { out += v ? "true" : "false"; }
void write_value(std::string& out, const std::string& v) { json::write_string(out, v); }
void write_value(std::string& out, const UtcDateTime& v) { json::write_string(out, util::format_rfc3339(v)); }

template <std::integral T>
void write_value(std::string& out, T v) {
    out += std::to_string(v);
}

template <Enumeration E>
void write_value(std::string& out, E v) {
    json::write_string(out, enum_name(v));
}

// Arrays sit one level inside the top object: elements at four spaces, "]" at two.
template <class T>
void write_array(std::string& out, std::span<const T> items) {
    if (items.empty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ",\n";
        out += "    ";
        write_value(out, items[i]);
    }
    out += "\n  ]";
}

void write_value(std::string& out, const Rgba8& c) {
    // Widened so that the elements go through the integer overload as numbers. The order r, g, b,
    // a is the one the reader takes them back in.
    const unsigned channels[] = {c.r, c.g, c.b, c.a};
    write_array<unsigned>(out, channels);
}

void write_value(std::string& out, const std::vector<std::string>& list) {
    write_array<std::string>(out, list);
}

// Stands after the other overloads on purpose: for an inner type such as double or std::string,
// the call below finds only overloads declared before this template.
template <class T>
void write_value(std::string& out, const std::optional<T>& v) {
    if (v) {
        write_value(out, *v);
    } else {
        out += "null";
    }
}

// ---- reading ------------------------------------------------------------------------------

// Stores a typed read in `out`, or passes its error on unchanged.
template <class T, class U>
Status take(U& out, util::Result<T> r) {
    if (!r) return std::unexpected(std::move(r).error());
    // The cast to a narrower integer loses nothing, since callers pass the target's limits to the
    // json reader first: 300 for a byte is an error there, where a bare cast would give 44.
    out = static_cast<U>(std::move(*r));
    return {};
}

Status read_value(const Value& v, double& out) { return take(out, json::as_f64(v)); }
Status read_value(const Value& v, bool& out) { return take(out, json::as_bool(v)); }
Status read_value(const Value& v, std::string& out) { return take(out, json::as_string(v)); }

template <std::integral T>
Status read_value(const Value& v, T& out) {
    if constexpr (std::is_signed_v<T>) {
        return take(out, json::as_int(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    } else {
        return take(out, json::as_uint(v, std::numeric_limits<T>::max()));
    }
}

template <Enumeration E>
Status read_value(const Value& v, E& out) {
    std::string name;
    if (auto r = take(name, json::as_string(v)); !r) return r;
    auto e = enum_from_name<E>(name);
    // A name outside the enumeration is an error, not a fallback to some default, so one unknown
    // name rejects the whole file.
    if (!e) return util::fail("unknown variant \"{}\" {}", name, v.where());
    out = *e;
    return {};
}

Status read_value(const Value& v, UtcDateTime& out) {
    std::string text;
    if (auto r = take(text, json::as_string(v)); !r) return r;
    auto t = util::parse_rfc3339(text);
    if (!t) return util::fail("{} {}", t.error(), v.where());
    out = *t;
    return {};
}

Status read_value(const Value& v, Rgba8& out) {
    if (v.kind != json::Kind::Array || v.items.size() != 4) {
        return util::fail("expected an array of four integers {}", v.where());
    }
    uint8_t channels[4];
    for (size_t i = 0; i < 4; ++i) {
        if (auto r = take(channels[i], json::as_uint(v.items[i], 255)); !r) return r;
    }
    out = Rgba8{channels[0], channels[1], channels[2], channels[3]};
    return {};
}

Status read_value(const Value& v, std::vector<std::string>& out) {
    if (v.kind != json::Kind::Array) return util::fail("expected an array of strings {}", v.where());
    // Cleared before the elements are checked, so a bad element leaves a partly filled list;
    // read_settings_record discards the whole record in that case.
    out.clear();
    out.reserve(v.items.size());
    for (const auto& item : v.items) {
        if (auto r = take(out.emplace_back(), json::as_string(item)); !r) return r;
    }
    return {};
}

template <class T>
Status read_value(const Value& v, std::optional<T>& out) {
    // An explicit null means no value. A key that is absent does not come here:
    // read_settings_record gives it the field list's value for a missing key.
    if (v.is_null()) {
        out.reset();
        return {};
    }
    T inner{};
    if (auto r = read_value(v, inner); !r) return r;
    out = std::move(inner);
    return {};
}

}  // namespace

FieldKeys all_field_keys() {
    FieldKeys keys;
    detail::for_each_member([&](std::string_view key, auto, const auto&) { keys.push_back(key); });
    return keys;
}

std::string write_settings_json(const Settings& s_in, const FieldKeys& not_chosen) {
    // The file has no form for infinity or NaN, and a null here would make the next load reject
    // the whole file; a non-finite pressure that slipped in is written as the default instead.
    const Settings* src = &s_in;
    // Declared outside the branch because src may point to it until the text is complete; the
    // record is copied only when the pressure needs replacing.
    Settings fixed;
    if (!std::isfinite(s_in.atmospheric_pressure)) {
        fixed = s_in;
        fixed.atmospheric_pressure = Settings::defaults().atmospheric_pressure;
        src = &fixed;
    }
    const Settings& s = *src;
    std::string out = "{\n";
    bool first = true;
    detail::for_each_field(s, [&](std::string_view key, const auto& field, const auto&) {
        if (!first) out += ",\n";
        first = false;
        out += "  ";
        json::write_string(out, key);
        out += ": ";
        write_value(out, field);
    });
    if (!not_chosen.empty()) {
        std::vector<std::string> keys;
        // Walking the field list instead of not_chosen gives file order and drops repeats and
        // unknown names: with fields a, b, the list b, a, b is written as a, b. If nothing
        // remains, the member is still written, as [].
        for (std::string_view key : all_field_keys()) {
            if (std::find(not_chosen.begin(), not_chosen.end(), key) != not_chosen.end()) keys.emplace_back(key);
        }
        // The comma needs no check of first: the fields written above always precede this member.
        out += ",\n  ";
        json::write_string(out, kNotChosenKey);
        out += ": ";
        write_value(out, keys);
    }
    out += "\n}";
    return out;
}

namespace {

// The file's shape: an object of the known keys, each a scalar or an array of scalars (colours,
// lists of ids). Unknown keys are skipped while parsing, so they cost no memory.
const json::Shape& settings_shape() {
    // Never destroyed: a detached save reads the file while the process may be ending.
    static const auto* fields = [] {
        auto* out = new std::vector<json::ShapeField>;
        Settings s;
        detail::for_each_field(s, [&](std::string_view key, const auto&, const auto&) {
            out->push_back({key, &json::kFlatShape});
        });
        // Without this entry the parser would skip the member as an unknown key, and not_chosen_in
        // would never find it.
        out->push_back({kNotChosenKey, &json::kFlatShape});
        return out;
    }();
    // The shape points into the vector's storage, so the vector must not grow once this line has
    // run.
    static const auto* shape = new json::Shape{json::Shape::Form::Record, nullptr, fields->data(), fields->size()};
    return *shape;
}

// The fields the file lists under kNotChosenKey. The list is ours alone and says nothing of the
// fields' values: one in another form, or a name of no field, is passed over, not refused.
FieldKeys not_chosen_in(const Value& root) {
    const Value* list = root.find(kNotChosenKey);
    if (list == nullptr || list->kind != json::Kind::Array) return {};
    FieldKeys out;
    // Collects the field list's own keys, not the strings in the file: the result holds views, and
    // those strings go away with the parsed tree when read_settings_record returns.
    for (std::string_view key : all_field_keys()) {
        const bool listed = std::any_of(list->items.begin(), list->items.end(), [key](const Value& v) {
            return v.kind == json::Kind::String && v.s == key;
        });
        if (listed) out.push_back(key);
    }
    return out;
}

}  // namespace

util::Result<ReadRecord> read_settings_record(std::string_view text) {
    const Value root = QRV_TRY_CTX(json::parse_strict(text, settings_shape()), "settings");
    if (root.kind != json::Kind::Object) return util::fail("settings: expected an object {}", root.where());

    ReadRecord out;
    std::string error;
    // The walk cannot be stopped early, so after the first error the remaining fields are passed
    // over and that error is the one reported.
    detail::for_each_field(out.settings, [&](std::string_view key, auto& field, const auto& missing) {
        if (!error.empty()) return;
        const Value* v = root.find(key);
        if (v == nullptr) {
            // Decided at compile time, as a Required marker is not a value to assign. Other fields
            // take their missing value, and the key is recorded so that a merge does not mistake
            // it for the file's choice.
            if constexpr (std::is_same_v<std::decay_t<decltype(missing)>, detail::Required>) {
                error = fmt::format("settings: missing key \"{}\"", key);
            } else {
                field = missing;
                out.missing_keys.push_back(key);
            }
            return;
        }
        if (auto r = read_value(*v, field); !r) error = fmt::format("settings: {}: {}", key, r.error());
    });
    // The fields read before the error are dropped with the record; the caller never sees a
    // half-filled one.
    if (!error.empty()) return std::unexpected(std::move(error));
    out.not_chosen = not_chosen_in(root);
    return out;
}

// Accepts and refuses exactly what read_settings_record does, but drops the missing and not-chosen
// keys, so a caller that merges needs the other function.
util::Result<Settings> read_settings_json(std::string_view text) {
    auto read = read_settings_record(text);
    if (!read) return std::unexpected(std::move(read).error());
    return std::move(read->settings);
}

// Only looks the key up in the two lists, so a key that is no field at all also answers true; pass
// keys from the field list.
bool ReadRecord::names(std::string_view key) const {
    const auto in = [key](const FieldKeys& keys) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
    return !in(missing_keys) && !in(not_chosen);
}

}  // namespace settings
