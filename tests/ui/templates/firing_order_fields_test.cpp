/*
 * Checks the cylinders dialog's firing order, from typing to the finished overlay. A field is cut
 * to a single digit as it is edited and the focus moves on, check_firing_order judges the fields
 * against the number of cylinders, and validate_firing_order turns the dialog into an overlay or a
 * translated message. The locale is shared by the whole process, so the test that switches it sets
 * it back.
 */
#include "ui/templates/firing_order_fields.hpp"

#include <gtest/gtest.h>

#include "i18n/messages.hpp"
#include "ui/templates/cylinders_dialog.hpp"

namespace ui {
namespace {

using Fields = std::vector<std::string>;

TEST(FiringOrder, DefaultFieldsGiveTheOverlay) {
    CylindersDialog d;  // 4 cylinders, sync 1, fields 1 3 4 2
    auto o = validate_firing_order(d);
    ASSERT_TRUE(o) << o.error();
    EXPECT_EQ(o->n_cylinders, 4u);
    EXPECT_EQ(o->cylinders_sequence, (std::vector<int32_t>{1, 3, 4, 2}));
    EXPECT_EQ(o->pms, 1);
    EXPECT_EQ(o->x, 0);
    EXPECT_EQ(o->y, 0);
    EXPECT_EQ(o->w, 600);
    EXPECT_EQ(o->h, 160);
    // The colours stay unset here; take_cylinders_result fills them from the settings.
    EXPECT_FALSE(o->color_power || o->color_exhaust || o->color_intake || o->color_compression);
    EXPECT_TRUE(o->label_inside_drawing);
    EXPECT_EQ(o->drag_start, (std::array<int32_t, 4>{}));

    d.cylinders = 8;
    d.sync_cylinder = 5;
    d.firing_order_fields = {"1", "5", "4", "2", "6", "3", "7", "8"};
    o = validate_firing_order(d);
    ASSERT_TRUE(o) << o.error();
    // The height is 40 for each cylinder: 4 give 160, 8 give 320.
    EXPECT_EQ(o->h, 320);
    EXPECT_EQ(o->pms, 5);
}

TEST(FiringOrder, FirstFailingFieldDecides) {
    using E = FiringOrderError;
    struct Case {
        Fields fields;
        uint32_t cylinders;
        std::optional<E> error;  // none: accepted
    };
    // Fields are judged from left to right and the first failure is returned. There is no separate
    // error for too many fields: with n cylinders only n different values are in range, so an
    // extra field cannot pass.
    const Case cases[] = {
        {{"1", "3", "4", "5"}, 4, E::OutOfRange},
        {{"1", "3", "3", "2"}, 4, E::Duplicate},
        {{"1", "", "4", "2"}, 4, E::Incomplete},
        {{"1", "3", "4", "  "}, 4, E::Incomplete},         // white space only is empty
        {{"1", "9", ""}, 3, E::OutOfRange},                // 9 comes before the empty field
        {{"1", "3", "4"}, 4, E::Incomplete},               // too few fields
        {{"1", "2", "3", "4", "1"}, 4, E::Duplicate},      // a fifth field repeats
        {{"1", "2", "3", "4", "5"}, 4, E::OutOfRange},
        {{"0", "1"}, 2, E::OutOfRange},
        {{"+1", "2"}, 2, std::nullopt},                    // one leading plus
        {{" 1 ", "2"}, 2, std::nullopt},                   // trimmed
        {{"\xC2\xA0" "1\xE2\x80\x83", "2"}, 2, std::nullopt},  // no-break and em spaces are white space
        {{"-1", "2"}, 2, E::OutOfRange},
        {{"+", "2"}, 2, E::Invalid},
        {{"++1", "2"}, 2, E::Invalid},
        {{"1a", "2"}, 2, E::Invalid},
        {{"1 2", "2"}, 2, E::Invalid},
        {{"\xEF\xBC\x91", "2"}, 2, E::Invalid},             // a full-width digit is not ASCII
        {{"2147483647", "1"}, 2, E::OutOfRange},
        {{"-2147483648", "1"}, 2, E::OutOfRange},
        {{"2147483648", "1"}, 2, E::Invalid},              // beyond 32 bits
        {{"99999999999999999999999", "1"}, 2, E::Invalid},
        {{"1"}, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.fields));
        const auto r = check_firing_order(c.fields, c.cylinders);
        if (c.error) {
            // Ends the test before error() is read from a result that succeeded.
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), *c.error);
        } else {
            EXPECT_TRUE(r);
        }
    }
}

TEST(FiringOrder, FailureIsTheMessageInTheCurrentLanguage) {
    CylindersDialog d;
    d.firing_order_fields = {"1", "3", "3", "2"};
    i18n::messages::set_locale("en");
    const auto en = validate_firing_order(d);
    ASSERT_FALSE(en);
    EXPECT_EQ(en.error(), i18n::messages::tr("firing-order-duplicate"));
    i18n::messages::set_locale("pt_BR");
    const auto pt = validate_firing_order(d);
    ASSERT_FALSE(pt);
    EXPECT_EQ(pt.error(), i18n::messages::tr("firing-order-duplicate"));
    // Without this check the test would pass even if the switch of locale had no effect.
    EXPECT_NE(pt.error(), en.error());
    i18n::messages::set_locale("en");
}

TEST(FiringOrder, FieldKeepsItsFirstNonZeroDigit) {
    // Zero is skipped like any other character, because no cylinder has that number: "05" gives 5.
    // The two bytes of an accented letter are passed over too.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"12", "1"}, {"0", ""}, {"a5", "5"}, {"05", "5"}, {"-3", "3"}, {" ", ""}, {"\xC3\xA9" "7", "7"},
        {"9", "9"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(filter_firing_order_field(in), out) << in;
}

TEST(FiringOrder, FocusMovesOnAfterANewDigit) {
    struct Case {
        size_t index, count;
        std::string before, after;
        std::optional<size_t> next;
    };
    // The focus moves only if the new text is not empty, differs from the old one and a further
    // field exists: at index 2 of 4 it goes to 3, at index 3 it stays.
    const Case cases[] = {
        {0, 4, "", "3", 1},
        {2, 4, "1", "3", 3},
        {0, 4, "3", "3", std::nullopt},  // retyping the digit the field holds
        {0, 4, "3", "", std::nullopt},   // deleting
        {3, 4, "", "2", std::nullopt},   // the last field
        {0, 1, "", "1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(focus_after_edit(c.index, c.count, c.before, c.after), c.next) << c.index << " " << c.after;
    }
}

}  // namespace
}  // namespace ui
