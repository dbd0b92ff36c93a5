/*
 * Drives the save-case form without drawing it: the tests set its fields as if typed, call its
 * methods and read back what it holds. A submit checks the plate, then the complaint, and either
 * leaves an error with the form open or builds a result and closes it. Vehicle lookups go the
 * other way round: the form leaves a plate in pending_lookup, and the test plays the caller by
 * handing back a vehicle and a list of problems. The distance unit is shared through the settings,
 * so each test starts by putting it back to kilometres.
 */
#include <gtest/gtest.h>

#include "settings/store.hpp"
#include "support/private_home.hpp"
#include "ui/case_forms/save_case_form.hpp"

using ui::ProblemChoice;
using ui::SaveCaseDialog;

namespace {

// The member home is constructed before form and before SetUp() runs, so it is in place when the
// settings are first written.
class SaveCaseForm : public ::testing::Test {
protected:
    void SetUp() override {
        // The unit has to be set before the reset, because reset() copies the default unit from
        // the settings into the form.
        settings::update([](settings::Settings& s) { s.distance_unit = settings::DistanceUnit::KM; });
        form.reset();
    }
    test_support::PrivateHome home;
    SaveCaseDialog form;
};

}  // namespace

TEST_F(SaveCaseForm, SubmitChecksPlateThenComplaintAndBuildsTheResult) {
    struct Case {
        const char* plate;
        const char* symptom;
        const char* error;
    };
    // "-- " has nothing left once normalised, so it counts as missing rather than invalid. Six and
    // eight characters are both invalid. Only the last row has a good plate, which lets the check
    // reach the blank complaint.
    const Case cases[] = {{"", "x", "save-case-plate-required"},
                          {"-- ", "x", "save-case-plate-required"},
                          {"ABC1D2", "x", "save-case-plate-invalid"},
                          {"ABC1D234", "x", "save-case-plate-invalid"},
                          {"abc-1d23", "  \n ", "save-case-symptom-required"}};
    // One form serves all rows without a reset: a refusal keeps it open, and the next submit
    // replaces the error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plate);
        form.plate = c.plate;
        form.symptom = c.symptom;
        form.submit();
        EXPECT_EQ(form.error, c.error);
        EXPECT_TRUE(form.open);
        EXPECT_FALSE(form.result);
    }
    form.plate = "abc-1d23";
    form.symptom = "  Misfire at idle ";
    form.make = "  ";
    form.owner = " Ana ";
    // Only the digits count: "0x12a3" leaves 0123, which is read as 123.
    form.km = "0x12a3";
    form.distance_unit = settings::DistanceUnit::MI;
    form.submit();
    ASSERT_TRUE(form.result);
    EXPECT_FALSE(form.open);
    EXPECT_EQ(form.error, "save-case-symptom-required");  // kept until the next reset
    const ui::SaveCaseResult& r = *form.result;
    EXPECT_EQ(r.plate, "ABC1D23");
    EXPECT_EQ(r.symptom, "Misfire at idle");
    // A text of only spaces becomes an absent value, not an empty string.
    EXPECT_FALSE(r.make);
    EXPECT_EQ(r.owner, "Ana");
    EXPECT_EQ(r.km, 123);
    EXPECT_FALSE(r.reopen_problem);
    // A new diagnostic's unit is the next form's default.
    EXPECT_EQ(settings::get().distance_unit, settings::DistanceUnit::MI);
    form.reset();
    EXPECT_EQ(form.distance_unit, settings::DistanceUnit::MI);
    EXPECT_TRUE(form.error.empty());
}

TEST_F(SaveCaseForm, AnExistingProblemDropsTheComplaintAndAResolvedOneIsReopened) {
    form.plate = "ABC1D23";
    form.symptom = "typed before";
    form.set_problem_choices({{"p1", "Noise", "open"}, {"p2", "Stall", "resolved"}});
    // Choices are counted from one, so 2 picks p2, the resolved problem.
    form.choose_problem(2);
    EXPECT_EQ(form.problem_id, "p2");
    form.submit();
    ASSERT_TRUE(form.result);
    // The complaint typed earlier is left out, since the chosen problem already describes the
    // case.
    EXPECT_FALSE(form.result->symptom);
    EXPECT_EQ(form.result->problem_id, "p2");
    EXPECT_EQ(form.result->problem_label, "Stall") << "the chosen problem's label goes with it";
    EXPECT_TRUE(form.result->reopen_problem);

    // A problem fixed from the browser never reopens, and lookups leave it alone.
    form.prefill_problem("ABC1D23", "VW", std::nullopt, std::nullopt, "p2", "Stall");
    // The list again gives p2 as resolved, the status that caused the reopening above, but here
    // the form ignores it.
    form.set_problem_choices({{"p2", "Stall", "resolved"}});
    EXPECT_TRUE(form.problem_choices.empty());
    form.submit();
    ASSERT_TRUE(form.result);
    EXPECT_FALSE(form.result->reopen_problem);
    EXPECT_TRUE(form.result->vehicle_known);
    EXPECT_EQ(form.result->problem_label, "Stall");
}

TEST_F(SaveCaseForm, LookupsStartForACompleteOrLeftPlateAndForgetAFoundVehicle) {
    form.plate = "ABC1D2";
    // The first flag stands for typing in the field, the second for leaving it. Typing starts a
    // lookup only at seven characters, while leaving the field does so with six.
    form.plate_lookup_trigger(true, false);
    EXPECT_FALSE(form.pending_lookup);  // six characters while typing: not yet
    form.plate_lookup_trigger(false, true);
    EXPECT_EQ(form.pending_lookup, "ABC1D2");
    // Stands in for the caller taking the request. The form remembers the plate it asked for apart
    // from pending_lookup, so clearing this does not cause a second request.
    form.pending_lookup.reset();
    form.plate_lookup_trigger(false, true);
    EXPECT_FALSE(form.pending_lookup);  // the same plate again
    // Fills in a vehicle and a chosen problem, so that the next plate has something to clear.
    // Without that clearing, the new plate would be saved with the old vehicle's data.
    form.apply_vehicle_lookup("VW", "Gol", std::nullopt);
    form.set_problem_choices({{"p1", "Noise", "open"}});
    form.choose_problem(1);
    form.plate = "ABC1D23";
    form.plate_lookup_trigger(true, false);
    EXPECT_EQ(form.pending_lookup, "ABC1D23");
    EXPECT_FALSE(form.vehicle_known);
    EXPECT_TRUE(form.make.empty());
    EXPECT_TRUE(form.problem_choices.empty());
    EXPECT_FALSE(form.problem_id);

    // Answers that arrive after the form closed are dropped.
    form.cancel();
    // The make was emptied by the plate change above, so "Fiat" would show here if the closed form
    // still took answers.
    form.apply_vehicle_lookup("Fiat", std::nullopt, std::nullopt);
    EXPECT_TRUE(form.make.empty());
    EXPECT_FALSE(form.return_to_browser);
}

TEST_F(SaveCaseForm, EditingKeepsTheDefaultUnitAndTheBrowserGetsItsFormBack) {
    form.fill("ABC1D23", "VW", std::nullopt, std::nullopt, 1500, settings::DistanceUnit::MI, std::nullopt, "notes",
              std::nullopt);
    // Marks the form as an edit of a saved case. Its miles then stay with that case, whereas a new
    // diagnostic would make them the default.
    form.editing = true;
    form.problem_id = "p";
    EXPECT_EQ(form.km, "1500");
    EXPECT_FALSE(form.offer_first_capture);
    EXPECT_FALSE(form.pending_lookup);
    form.submit();
    ASSERT_TRUE(form.result);
    EXPECT_EQ(settings::get().distance_unit, settings::DistanceUnit::KM);

    // Unlike fill(), this asks for a lookup, and it puts the focus on the odometer because the
    // plate is already given.
    form.prefill_vehicle("ABC1D23", "VW", std::nullopt, std::nullopt);
    EXPECT_EQ(form.pending_lookup, "ABC1D23");
    EXPECT_TRUE(form.focus_km && !form.focus_plate);
    // Cancelling returns to the browser only for a form that came from there; the plain form
    // cancelled in the lookup test does not.
    form.cancel();
    EXPECT_TRUE(form.return_to_browser);
}

// A confirmed edit tells which fields the user changed from what the form showed when it was
// filled: white space and a re-typed value are no change, and an edit refused and shown again
// keeps what it changed, though confirmed as it comes back.
TEST_F(SaveCaseForm, AConfirmedEditNamesTheFieldsTheUserChanged) {
    using cases::CaseField;
    form.fill("ABC1D23", "VW", "Gol", "Ana", 1500, settings::DistanceUnit::KM, std::nullopt, "old notes", "P0300");
    form.lock_for_edit("p", "Misfire");
    form.conclusion = "  old notes ";
    // Read by its digits, "1.500" is still 1500, so the odometer does not count as changed.
    form.km = "1.500";
    form.scanner_codes = "P0301";
    form.make = "Fiat";  // the vehicle is known: its fields are not the form's to change
    form.submit();
    ASSERT_TRUE(form.result);
    const ui::SaveCaseResult first = *form.result;
    // Only the codes differ from the filled form, P0300 against P0301. The make is left out
    // because the vehicle is locked.
    EXPECT_EQ(first.changed, cases::CaseFields().add(CaseField::ScannerCodes));

    // The result carries its changed set back into the form. Comparing only with the values now
    // shown would find no difference and lose the earlier change.
    form.edit_again(first);
    form.submit();
    ASSERT_TRUE(form.result);
    const ui::SaveCaseResult again = *form.result;
    EXPECT_EQ(again.changed, cases::CaseFields().add(CaseField::ScannerCodes)) << "confirmed again unchanged";
    form.edit_again(again);
    // A new change is added to the set carried over, so both fields are named.
    form.km = "2000";
    form.submit();
    ASSERT_TRUE(form.result);
    EXPECT_EQ(form.result->changed, cases::CaseFields().add(CaseField::ScannerCodes).add(CaseField::Km));

    // A form opened anew starts with no change.
    form.fill("ABC1D23", "VW", "Gol", "Ana", 1500, settings::DistanceUnit::KM, std::nullopt, "old notes", "P0300");
    form.lock_for_edit("p", "Misfire");
    form.submit();
    ASSERT_TRUE(form.result);
    EXPECT_TRUE(form.result->changed.empty());
}

TEST(SaveCaseFormText, OdometerAndCharacterLimits) {
    // Dots group the digits in threes from the right. A leading zero is kept, and a text without
    // digits gives an empty string with no unit.
    EXPECT_EQ(ui::format_odometer("1234567", settings::DistanceUnit::KM), "1.234.567 km");
    EXPECT_EQ(ui::format_odometer("012", settings::DistanceUnit::KM), "012 km");
    EXPECT_EQ(ui::format_odometer("x", settings::DistanceUnit::MI), "");
    EXPECT_EQ(ui::format_odometer("1000", settings::DistanceUnit::MI), "1.000 mi");
    std::string pasted = "abc-1d23";
    ui::truncate_chars(pasted, ui::kPlateChars);
    // The hyphen uses up one of the seven places, so the last digit is cut before any normalising.
    EXPECT_EQ(pasted, "abc-1d2");
    std::string accents = "ãéíõü";
    ui::truncate_chars(accents, 3);
    // The limit counts characters, not bytes: each of these letters takes two bytes in UTF-8, and
    // a cut after three bytes would split the second.
    EXPECT_EQ(accents, "ãéí");
}
