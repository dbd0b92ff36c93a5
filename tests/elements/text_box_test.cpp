/*
 * Checks that TextBox and TextSpan read the same way whether the JSON arrives as text or as an
 * already parsed value, what a box writes, and how font families map to names, faces and fonts.
 * The two table tests give each JSON string to expect_both together with the record's from_json
 * and the outcome both readings must share. The writing test goes the other way: it writes a box,
 * reads the result back and writes it again. The font test stands apart and works on the lookup
 * tables alone.
 */
#include "elements/text_box.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "read_both.hpp"

namespace elements {
namespace {

using testing::expect_both;
using testing::text_of;

// Builds the record that the JSON literals below spell out, so a value changed here must change in
// those literals too. The default family and the empty span list are also what the reader fills in
// when the last two fields are absent, which is why box("Hi") equals a seven-element array.
TextBox box(std::string text, FontFamily family = FontFamily::LiberationSans, std::vector<TextSpan> spans = {}) {
    TextBox b;
    b.text = std::move(text);
    b.x = 400;
    b.y = 300;
    b.font_size = 20;
    b.font_color = util::Rgba8{255, 255, 255, 255};
    b.line_width = 200;
    b.highlighted = false;
    b.font_family = family;
    b.spans = std::move(spans);
    return b;
}

// The array form is positional, in field order. The first seven elements are required and the last
// two may be left off, so lengths 7, 8 and 9 read, while 6 and 10 fail.
TEST(TextBox, ReadsTheSameInBothForms) {
    const TextBox plain = box("Hi");
    TextBox wide = plain;
    // A negative width is accepted as it stands, because line_width is signed and is not
    // range-checked on reading.
    wide.line_width = -5;
    // The largest value font_size can take. The rows with 70000 and -1 fall outside its range and
    // must fail instead of wrapping around.
    wide.font_size = 65535;
    struct Case {
        const char* json;
        bool ok;
        // For a row that must fail this is only a default-built filler.
        TextBox expected;
        const char* error;
    };
    // A family reads from a plain string or from an object with exactly one key whose value is
    // null; an empty object or two keys fail, and names are case-sensitive. A null family or span
    // list is an error here, not a way to ask for the default. The object without `x` also lacks
    // `highlighted`, and the error names `x`, the earlier field.
    const Case cases[] = {
        {R"({"text":"Hi","x":400,"y":300,"font_size":20,"font_color":[255,255,255,255],"line_width":200,"highlighted":false})",
         true, plain, ""},
        {R"(["Hi",400,300,20,[255,255,255,255],200,false])", true, plain, ""},
        {R"(["Hi",400,300,20,[255,255,255,255],200,false,"LiberationSans"])", true, plain, ""},
        {R"(["Hi",400,300,20,[255,255,255,255],200,false,"LiberationSans",[]])", true, plain, ""},
        {R"(["Hi",400,300,65535,[255,255,255,255],-5,false])", true, wide, ""},
        {R"(["Hi",400,300,20,[255,255,255,255],200,false,{"Roboto":null}])", true, box("Hi", FontFamily::Roboto), ""},
        {R"(["Hi",400,300,20,[255,255,255,255],200])", false, {},
         "invalid length 6, expected struct TextBox with 9 elements"},
        {R"(["Hi",400,300,20,[255,255,255,255],200,false,"LiberationSans",[],0])", false, {}, "invalid length 10"},
        {R"({"text":"Hi","x":400,"y":300,"font_size":20,"font_color":[255,255,255,255],"highlighted":false})", false,
         {}, "missing field `line_width`"},
        {R"({"text":"Hi","y":300,"font_size":20,"font_color":[255,255,255,255],"line_width":200})", false, {},
         "missing field `x`"},
        {R"(["Hi",400,300,70000,[255,255,255,255],200,false])", false, {}, "font_size"},
        {R"(["Hi",400,300,-1,[255,255,255,255],200,false])", false, {}, "font_size"},
        {R"(["Hi",400,300,20,[255,255,255],200,false])", false, {}, "font_color"},
        {R"(["Hi",400,300,20,null,200,false])", false, {}, "font_color"},
        {R"(["Hi",400,300,20,[255,255,255,255],200,false,null])", false, {}, "font_family"},
        {R"(["Hi",400,300,20,[255,255,255,255],200,false,"roboto"])", false, {},
         "unknown variant `roboto`, expected one of `SansSerif`, `Monospace`, `Serif`, `Handwriting`, `Roboto`, "
         "`OpenSans`, `Lato`, `DancingScript`, `ComicNeue`, `UbuntuMono`, `LiberationSans`, `LiberationSerif`, "
         "`LiberationMono`, `NotoSans`, `NotoSerif`"},
        {R"(["Hi",400,300,20,[255,255,255,255],200,false,{}])", false, {}, "font_family"},
        {R"(["Hi",400,300,20,[255,255,255,255],200,false,{"Roboto":null,"Lato":null}])", false, {}, "font_family"},
        {R"(["Hi",400,300,20,[255,255,255,255],200,false,"Roboto",null])", false, {}, "spans"},
        {R"([null,400,300,20,[255,255,255,255],200,false])", false, {}, "text"},
        {"[]", false, {}, "invalid length 0"},
        {"3", false, {}, "expected struct TextBox"},
    };
    for (const auto& c : cases) {
        expect_both(c.json, TextBox::from_json, c.ok, c.expected, c.error);
    }
}

// Only `end` is required, so [5] is a whole span. The family, colour and size accept null as "not
// set", but a flag such as italic must be a real boolean if it is given.
TEST(TextSpan, ReadsTheSameInBothForms) {
    // Setting `end` alone relies on the default members: every flag off and the three optional
    // styles empty.
    TextSpan five;
    five.end = 5;
    TextSpan styled = five;
    styled.bold = true;
    styled.strikethrough = true;
    styled.font_family = FontFamily::NotoSerif;
    styled.color = util::Rgba8{1, 2, 3, 4};
    // Zero is a size that is present, not a missing one, so it must not read back as an empty
    // optional.
    styled.font_size = 0;
    TextSpan widest;
    // The largest unsigned 32-bit value. One more, 4294967296, must fail, and so must 5.0, which
    // is a float even though it has no fraction.
    widest.end = 4294967295u;
    struct Case {
        const char* json;
        bool ok;
        TextSpan expected;
        const char* error;
    };
    const Case cases[] = {
        {R"({"end":5})", true, five, ""},
        {"[5]", true, five, ""},
        {R"([5,false,false,false,false,null,null,null])", true, five, ""},
        {R"([5,true,false,false,true,"NotoSerif",[1,2,3,4],0])", true, styled, ""},
        {R"({"font_size":0,"color":[1,2,3,4],"font_family":{"NotoSerif":null},"strikethrough":true,"bold":true,"end":5})",
         true, styled, ""},
        {R"({"end":4294967295,"font_family":null})", true, widest, ""},
        {"[]", false, {}, "invalid length 0, expected struct TextSpan with 8 elements"},
        {R"([5,false,false,false,false,null,null,null,1])", false, {}, "invalid length 9"},
        {R"({"bold":true})", false, {}, "missing field `end`"},
        {R"({"end":-1})", false, {}, "end"},
        {R"({"end":4294967296})", false, {}, "end"},
        {R"({"end":5.0})", false, {}, "end"},
        {R"({"end":5,"italic":null})", false, {}, "italic"},
        {R"({"end":5,"font_size":70000})", false, {}, "font_size"},
        {R"({"end":5,"font_family":"Arial"})", false, {}, "unknown variant `Arial`"},
        {R"({"end":5,"font_family":{"Lato":false}})", false, {}, "expected unit"},
        {R"({"end":5,"color":"red"})", false, {}, "color"},
        {"null", false, {}, "expected struct TextSpan"},
    };
    for (const auto& c : cases) {
        expect_both(c.json, TextSpan::from_json, c.ok, c.expected, c.error);
    }
}

// The text form lists keys in field order, while the value form dumps them alphabetically because
// nlohmann's default object is a sorted map. Both spell out defaults and nulls, so the two
// expected strings hold the same data in a different order.
TEST(TextBox, WritesEveryKeyAndNoEditorField) {
    TextSpan span;
    span.end = 5;
    // The quotes and the line break must come out escaped, while the two bytes of é pass through
    // unchanged as UTF-8.
    TextBox b = box("He said \"hi\"\n\xC3\xA9", FontFamily::LiberationSans, {span});
    // These five editor fields get values that differ from their reading values. If one were
    // written, the exact string comparisons would fail; if one were left over after reading, the
    // checks in the loop below would.
    b.cursor = 3;
    b.editing = true;
    b.selection_anchor = 1;
    b.layout_height = 40.0f;
    b.drag_start = {1, 2, 3};
    const std::string text = text_of(b);
    EXPECT_EQ(text,
              "{\"text\":\"He said \\\"hi\\\"\\n\xC3\xA9\",\"x\":400,\"y\":300,\"font_size\":20,"
              "\"font_color\":[255,255,255,255],\"line_width\":200,\"highlighted\":false,"
              "\"font_family\":\"LiberationSans\",\"spans\":[{\"end\":5,\"bold\":false,\"italic\":false,"
              "\"underline\":false,\"strikethrough\":false,\"font_family\":null,\"color\":null,\"font_size\":null}]}");
    EXPECT_EQ(b.to_value().dump(),
              "{\"font_color\":[255,255,255,255],\"font_family\":\"LiberationSans\",\"font_size\":20,"
              "\"highlighted\":false,\"line_width\":200,\"spans\":[{\"bold\":false,\"color\":null,\"end\":5,"
              "\"font_family\":null,\"font_size\":null,\"italic\":false,\"strikethrough\":false,\"underline\":false}],"
              "\"text\":\"He said \\\"hi\\\"\\n\xC3\xA9\",\"x\":400,\"y\":300}");

    // Reading sets the editor-only fields to their reading values.
    auto back = testing::read_both<TextBox>(text, TextBox::from_json);
    // The loop dereferences both results, so the test has to stop here if either reading failed.
    ASSERT_TRUE(back.text && back.value);
    for (const TextBox* r : {&*back.text, &*back.value}) {
        EXPECT_EQ(r->cursor, 0u);
        EXPECT_FALSE(r->editing);
        EXPECT_FALSE(r->selection_anchor);
        EXPECT_EQ(r->layout_height, 0.0f);
        EXPECT_EQ(r->drag_start, (std::array<int32_t, 3>{}));
        // Closes the round trip: the box read back must write exactly the text it came from.
        EXPECT_EQ(text_of(*r), text);
    }

    // A box read with only the required keys writes the defaults back.
    auto minimal = testing::read_text<TextBox>(
        R"({"text":"a","x":1,"y":2,"font_size":3,"font_color":[0,0,0,255],"line_width":4,"highlighted":true})",
        TextBox::from_json);
    ASSERT_TRUE(minimal);
    EXPECT_EQ(text_of(*minimal),
              R"({"text":"a","x":1,"y":2,"font_size":3,"font_color":[0,0,0,255],"line_width":4,"highlighted":true,)"
              R"("font_family":"LiberationSans","spans":[]})");
}

// Covers the name lookup in both directions, the face and font chosen for a style, and the
// toolbar's selection.
TEST(FontFamily, NamesFacesAndFonts) {
    ASSERT_EQ(font_family_names().size(), kFontFamilyCount);
    // Casting each index to FontFamily needs the enumerators to run from zero without gaps. A
    // family added without a matching name breaks the size check above.
    for (size_t i = 0; i < kFontFamilyCount; ++i) {
        const auto f = static_cast<FontFamily>(i);
        EXPECT_EQ(font_family_from_name(font_family_name(f)), f);
    }
    EXPECT_FALSE(font_family_from_name("roboto"));

    struct Case {
        FontFamily family;
        bool bold;
        bool italic;
        // The face is the family name plus a style suffix, whether or not such a font exists. The
        // font is what actually stands in for it and may belong to another family:
        // NotoSerif-Italic is drawn with LiberationSerif-Italic.
        const char* face;
        const char* font;
        // Compared with slant_italic, which belongs to the family and not to the style. Roboto
        // bold without italic therefore still expects true.
        bool slanted;
    };
    // Where the wanted style has no font, a nearer one is used: DancingScript bold italic falls
    // back to DancingScript-Bold, and plain italic to the regular DancingScript.
    const Case cases[] = {
        {FontFamily::Handwriting, false, true, "Handwriting-Italic", "CaveatBrush", true},
        {FontFamily::LiberationSerif, false, true, "LiberationSerif-Italic", "LiberationSerif-Italic", false},
        {FontFamily::NotoSerif, false, true, "NotoSerif-Italic", "LiberationSerif-Italic", true},
        {FontFamily::ComicNeue, true, false, "ComicNeue-Bold", "ComicNeue-Bold", true},
        {FontFamily::ComicNeue, false, true, "ComicNeue-Italic", "ComicNeue-Italic", true},
        {FontFamily::Roboto, true, true, "Roboto-BoldItalic", "Roboto-BoldItalic", true},
        {FontFamily::Roboto, true, false, "Roboto-Bold", "Roboto-Bold", true},
        {FontFamily::DancingScript, true, true, "DancingScript-BoldItalic", "DancingScript-Bold", true},
        {FontFamily::DancingScript, false, true, "DancingScript-Italic", "DancingScript", true},
        {FontFamily::SansSerif, true, true, "SansSerif-BoldItalic", "DejaVuSans-BoldOblique", false},
        {FontFamily::UbuntuMono, false, false, "UbuntuMono", "LiberationMono", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(face_name(c.family, c.bold, c.italic), c.face);
        EXPECT_EQ(face_font(c.family, c.bold, c.italic), c.font);
        EXPECT_EQ(font_family_info(c.family).slant_italic, c.slanted);
    }

    const FontFamily toolbar[] = {FontFamily::LiberationSans, FontFamily::LiberationSerif, FontFamily::LiberationMono,
                                  FontFamily::Roboto,         FontFamily::ComicNeue,       FontFamily::DancingScript,
                                  FontFamily::Handwriting};
    // Compares length and order as well as content, so reordering the toolbar fails here.
    EXPECT_TRUE(std::ranges::equal(toolbar_font_families(), toolbar));
    // The label is display text only. As a stored name "Arial" is an unknown variant, as the
    // TextSpan table shows.
    EXPECT_EQ(font_family_info(FontFamily::LiberationSans).label, "Arial");
}

}  // namespace
}  // namespace elements
