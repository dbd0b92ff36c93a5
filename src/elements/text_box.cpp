/*
 * Converts text boxes and their styled spans between memory and JSON, as appended text or as an
 * nlohmann tree, and reads them back from parsed values. A box hands its span list to the shared
 * record helpers as its last field. The readers address fields by position in the name tables
 * below, so tables, writers and readers have to change together. Caret, selection and drag state
 * are not written.
 */
#include "elements/text_box.hpp"

#include <string_view>

#include "elements/json_rules.hpp"

namespace elements {

namespace jr = json_rules;

namespace {

// The indices used in TextSpan::from_json are positions in this list. The one required field, end,
// stands first, so an array may stop right after it.
constexpr std::array<std::string_view, 8> kSpanFields{"end",           "bold",        "italic", "underline",
                                                      "strikethrough", "font_family", "color",  "font_size"};
constexpr jr::RecordShape kSpanShape{"TextSpan", kSpanFields};

// The box reader relies on positions in the same way: text is 0 and spans is 8. The two fields
// with defaults come last, so an array may stop after highlighted.
constexpr std::array<std::string_view, 9> kBoxFields{"text",       "x",           "y",
                                                     "font_size",  "font_color",  "line_width",
                                                     "highlighted", "font_family", "spans"};
constexpr jr::RecordShape kBoxShape{"TextBox", kBoxFields};

void write_family(std::string& out, FontFamily f) {
    out += '"';
    out += font_family_name(f);
    out += '"';
}

}  // namespace

// ---- TextSpan ------------------------------------------------------------------------------

void TextSpan::to_json(std::string& out) const {
    out += "{\"end\":";
    jr::write_uint(out, end);
    out += ",\"bold\":";
    jr::write_bool(out, bold);
    out += ",\"italic\":";
    jr::write_bool(out, italic);
    out += ",\"underline\":";
    jr::write_bool(out, underline);
    out += ",\"strikethrough\":";
    jr::write_bool(out, strikethrough);
    out += ",\"font_family\":";
    jr::write_optional(out, font_family, write_family);
    out += ",\"color\":";
    jr::write_optional_rgba8(out, color);
    out += ",\"font_size\":";
    jr::write_optional(out, font_size, jr::write_uint);
    out += '}';
}

nlohmann::json TextSpan::to_value() const {
    nlohmann::json o = nlohmann::json::object();
    o["end"] = jr::value_unsigned(end);
    o["bold"] = bold;
    o["italic"] = italic;
    o["underline"] = underline;
    o["strikethrough"] = strikethrough;
    // An absent family becomes an explicit null, which from_json reads back as absent. A span
    // without a family of its own therefore stays distinct from one that names the same family as
    // its box.
    o["font_family"] = font_family ? nlohmann::json(std::string(font_family_name(*font_family))) : nullptr;
    o["color"] = jr::value_optional_rgba8(color);
    o["font_size"] = font_size ? jr::value_unsigned(*font_size) : nlohmann::json(nullptr);
    return o;
}

util::Result<TextSpan> TextSpan::from_json(const util::json::Value& v) {
    auto f = QRV_TRY(jr::RecordFields::open(v, kSpanShape));
    TextSpan s;
    // The end is stored as read: a span alone knows neither the text nor its neighbours, so it
    // can't be compared with them here.
    s.end = QRV_TRY(f.required<uint32_t>(0, jr::read_u32));
    // Every other field has a default in both forms: an array of 1 to 8 elements is accepted.
    s.bold = QRV_TRY(f.defaulted<bool>(1, false, jr::read_bool));
    s.italic = QRV_TRY(f.defaulted<bool>(2, false, jr::read_bool));
    s.underline = QRV_TRY(f.defaulted<bool>(3, false, jr::read_bool));
    s.strikethrough = QRV_TRY(f.defaulted<bool>(4, false, jr::read_bool));
    // The nullable wrapper lets null as well as a missing field give an absent optional, so the
    // box's family applies.
    s.font_family = QRV_TRY(f.defaulted<std::optional<FontFamily>>(
        5, std::nullopt, jr::nullable<FontFamily>(font_family_from_json)));
    s.color = QRV_TRY(f.defaulted<std::optional<util::Rgba8>>(6, std::nullopt, jr::read_optional_rgba8));
    s.font_size =
        QRV_TRY(f.defaulted<std::optional<uint16_t>>(7, std::nullopt, jr::nullable<uint16_t>(jr::read_u16)));
    return s;
}

// ---- TextBox -------------------------------------------------------------------------------

void TextBox::to_json(std::string& out) const {
    out += "{\"text\":";
    // The text may hold quotes, backslashes or line feeds, which JSON requires to be escaped, so
    // it can't be put between quotes directly as write_family does with a name.
    util::json::write_string(out, text);
    out += ",\"x\":";
    jr::write_int(out, x);
    out += ",\"y\":";
    jr::write_int(out, y);
    out += ",\"font_size\":";
    jr::write_uint(out, font_size);
    out += ",\"font_color\":";
    jr::write_rgba8(out, font_color);
    out += ",\"line_width\":";
    jr::write_int(out, line_width);
    out += ",\"highlighted\":";
    jr::write_bool(out, highlighted);
    out += ",\"font_family\":";
    write_family(out, font_family);
    out += ",\"spans\":";
    jr::write_records(out, spans);
    out += '}';
}

nlohmann::json TextBox::to_value() const {
    nlohmann::json o = nlohmann::json::object();
    o["text"] = text;
    o["x"] = jr::value_signed(x);
    o["y"] = jr::value_signed(y);
    o["font_size"] = jr::value_unsigned(font_size);
    o["font_color"] = jr::value_rgba8(font_color);
    o["line_width"] = jr::value_signed(line_width);
    o["highlighted"] = highlighted;
    o["font_family"] = std::string(font_family_name(font_family));
    o["spans"] = jr::records_value(spans);
    return o;
}

util::Result<TextBox> TextBox::from_json(const util::json::Value& v) {
    auto f = QRV_TRY(jr::RecordFields::open(v, kBoxShape));
    // The editor-only members keep their initial values: no selection, caret at 0, not editing.
    // The defaulted operator== compares them too, so a box being edited can differ from a copy
    // that was written and read back.
    TextBox b;
    b.text = QRV_TRY(f.required<std::string>(0, jr::read_string));
    b.x = QRV_TRY(f.required<int32_t>(1, jr::read_i32));
    b.y = QRV_TRY(f.required<int32_t>(2, jr::read_i32));
    b.font_size = QRV_TRY(f.required<uint16_t>(3, jr::read_u16));
    b.font_color = QRV_TRY(f.required<util::Rgba8>(4, jr::read_rgba8));
    b.line_width = QRV_TRY(f.required<int32_t>(5, jr::read_i32));
    b.highlighted = QRV_TRY(f.required<bool>(6, jr::read_bool));
    // A box's family may not be null; an array of 7 or 8 elements takes the defaults.
    b.font_family = QRV_TRY(f.defaulted<FontFamily>(7, FontFamily::LiberationSans, font_family_from_json));
    // A missing list gives an empty one, which the span model treats as plain text.
    b.spans = QRV_TRY(f.defaulted<std::vector<TextSpan>>(8, {}, jr::read_records<TextSpan>));
    return b;
}

}  // namespace elements
