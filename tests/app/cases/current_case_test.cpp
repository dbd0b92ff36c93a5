/*
 * Checks how an open case turns into JSON text and back, into the record that is stored, and how a
 * save form changes a case or makes a new one. The JSON tests compare exact text as well as
 * values, since key order, nulls and number spelling are part of the format. The save form tests
 * run one form through an existing case and through a new one, because a field missing from the
 * form has a different effect in each. The last test fixes the text form of UTC times. All of it
 * works on values in memory, with no store or cloud.
 */
#include <gtest/gtest.h>

#include "app/cases/current_case.hpp"
#include "app/frame/window_title.hpp"
#include "ui/case_forms/save_case_form.hpp"

using app::CaptureEntry;
using app::ClipRef;
using app::CurrentCase;

namespace {

std::string text_of(const CurrentCase& c) {
    std::string out;
    c.to_json(out);
    return out;
}

}  // namespace

TEST(CurrentCase, WritesEveryKeyInOrderAndReadsBackEqual) {
    CurrentCase bare;
    bare.case_uuid = "c";
    bare.plate = "ABC1D23";
    // Absent optional values are written as null, not left out, so the set of keys and their order
    // are the same for every case.
    EXPECT_EQ(text_of(bare),
              R"({"case_uuid":"c","captures":[],"clips":[],"video_capture_uuid":null,"problem_uuid":null,)"
              R"("problem_label":null,"plate":"ABC1D23","make":null,"model":null,"owner":null,"km":null,)"
              R"("distance_unit":"KM","symptom":null,"conclusion":null,"scanner_codes":null,"created_at":null,)"
              R"("reopen_problem":false,"vehicle_known":false})");

    CurrentCase full = bare;
    full.km = -1234;
    full.distance_unit = settings::DistanceUnit::MI;
    full.make = "Fiat";
    full.symptom = "Misfire \"cold\"";
    full.reopen_problem = full.vehicle_known = true;
    full.video_capture_uuid = "v";
    // 4294967295 is 2^32 - 1, the largest unsigned 32-bit value; written through a signed type it
    // would come out as -1.
    full.clips.push_back({"m", "v", 4294967295u});
    // The keys are out of alphabetical order and 2.50 has a spare zero on purpose: a drawing must
    // pass through untouched, so sorting its keys or rewriting the number as 2.5 fails the text
    // check below.
    auto drawing = util::json::parse_strict(R"({"b":[1,2.50,-3],"a":{"z":null}})");
    ASSERT_TRUE(drawing);
    full.captures.push_back({"cap", "shot", "bg", *drawing});
    full.captures.push_back({"cap2", std::nullopt, std::nullopt, std::nullopt});
    const std::string text = text_of(full);
    EXPECT_NE(text.find(R"("km":-1234)"), std::string::npos);
    EXPECT_NE(text.find(R"("annotations":{"b":[1,2.50,-3],"a":{"z":null}})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("duration_ms":4294967295)"), std::string::npos);
    for (const CurrentCase& c : {bare, full}) {
        auto back = CurrentCase::from_json_text(text_of(c));
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, c);
        // Writing the case that was read must give the same text again, which also catches
        // differences that the equality operator might not see.
        EXPECT_EQ(text_of(*back), text_of(c));
    }
}

TEST(CurrentCase, ReadingTakesDefaultsAndRefusesWhatIsNotACase) {
    // Only the plate and the case id are required, in either order; an unknown key is skipped
    // together with its nested value.
    auto minimal = CurrentCase::from_json_text(R"({"plate":"P","unknown":[1,{"x":2}],"case_uuid":"c"})");
    ASSERT_TRUE(minimal) << minimal.error();
    EXPECT_TRUE(minimal->captures.empty());
    EXPECT_TRUE(minimal->clips.empty());
    EXPECT_EQ(minimal->distance_unit, settings::DistanceUnit::KM);
    EXPECT_FALSE(minimal->reopen_problem || minimal->vehicle_known || minimal->km || minimal->symptom);

    struct Case {
        const char* name;
        const char* text;
        const char* error_part;
    };
    // Each row breaks one rule, and the error has to mention the part at fault. 2147483648 is one
    // more than a signed 32-bit integer holds, so it must be refused and not wrapped to a negative
    // odometer.
    const Case cases[] = {
        {"no plate", R"({"case_uuid":"c"})", "plate"},
        {"no case id", R"({"plate":"P"})", "case_uuid"},
        {"unit in lower case", R"({"case_uuid":"c","plate":"P","distance_unit":"km"})", "distance_unit"},
        {"key twice", R"({"case_uuid":"c","plate":"P","plate":"Q"})", "duplicate"},
        {"fractional km", R"({"case_uuid":"c","plate":"P","km":1.5})", "km"},
        {"km beyond 32 bits", R"({"case_uuid":"c","plate":"P","km":2147483648})", "km"},
        {"capture without id", R"({"case_uuid":"c","plate":"P","captures":[{"media_uuid":"m"}]})", "capture_uuid"},
        {"clip without capture", R"({"case_uuid":"c","plate":"P","clips":[{"media_uuid":"m"}]})", "capture_uuid"},
        {"negative duration", R"({"case_uuid":"c","plate":"P","clips":[{"media_uuid":"m","capture_uuid":"v","duration_ms":-1}]})",
         "duration_ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = CurrentCase::from_json_text(c.text);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
    }
}

TEST(CurrentCase, CaseDetailListsCapturesThenTheVideoWithItsClips) {
    CurrentCase c;
    c.case_uuid = "case";
    c.make = "VW";
    c.vehicle_known = true;
    c.captures.push_back({"cap1", "shot", "bg", std::nullopt});
    c.captures.push_back({"cap2", std::nullopt, std::nullopt, std::nullopt});
    c.video_capture_uuid = "video";
    c.clips.push_back({"clip1", "video", 1000u});
    // This clip names a capture that is not the case's video and sits between two that do, so the
    // result shows clips grouped by capture and not by position.
    c.clips.push_back({"stray", "elsewhere", std::nullopt});
    c.clips.push_back({"clip2", "video", std::nullopt});
    const cases::CaseDetail d = c.to_case_detail();
    EXPECT_EQ(d.external_id, "");
    EXPECT_EQ(d.status, "saved");
    EXPECT_FALSE(d.plate);  // an empty plate is none
    EXPECT_EQ(d.vehicle_make, "VW");  // a known vehicle keeps its data in the record
    EXPECT_EQ(d.vehicle_distance_unit, "KM");
    // Two screenshots, the video, and one more capture made for the stray clip's id, so that clip
    // is not lost.
    ASSERT_EQ(d.captures.size(), 4u);
    EXPECT_EQ(d.captures[0].kind, "screenshot");
    EXPECT_EQ(d.captures[0].media, (std::vector<cases::MediaRef>{{"shot", "screenshot", {}}, {"bg", "background", {}}}));
    // A capture with no media ids is still listed, with an empty media list.
    EXPECT_TRUE(d.captures[1].media.empty());
    EXPECT_EQ(d.captures[2].client_uuid, "video");
    EXPECT_EQ(d.captures[2].kind, "video");
    EXPECT_EQ(d.captures[2].media,
              (std::vector<cases::MediaRef>{{"clip1", "video_clip", 1000u}, {"clip2", "video_clip", {}}}));
    EXPECT_EQ(d.captures[3].client_uuid, "elsewhere");
    EXPECT_EQ(d.captures[3].media, (std::vector<cases::MediaRef>{{"stray", "video_clip", {}}}));
}

TEST(CurrentCase, SaveFormUpdatesTheCaseAndNeverDropsItsProblem) {
    CurrentCase c;
    c.case_uuid = "case";
    c.symptom = "noise";
    c.problem_uuid = "p";
    c.problem_label = "noise";
    c.reopen_problem = true;
    c.make = "old";
    ui::SaveCaseResult form;
    form.plate = "XYZ9K88";
    form.km = 5;
    form.distance_unit = settings::DistanceUnit::MI;
    form.vehicle_known = true;
    c.apply_save_form(form);
    EXPECT_EQ(c.plate, "XYZ9K88");
    EXPECT_FALSE(c.make);  // absent in the form: absent in the case
    // Unlike the make, a symptom or problem id missing from the form leaves the case's own value
    // in place.
    EXPECT_EQ(c.symptom, "noise");
    EXPECT_EQ(c.problem_uuid, "p");
    EXPECT_TRUE(c.reopen_problem);
    EXPECT_TRUE(c.vehicle_known);
    EXPECT_EQ(c.case_uuid, "case");

    form.symptom = "stall";
    // The form brings a new problem id but no label, so the id changes alone.
    form.problem_id = "p2";
    c.apply_save_form(form);
    EXPECT_EQ(c.symptom, "stall");
    EXPECT_EQ(c.problem_uuid, "p2");
    EXPECT_EQ(c.problem_label, "noise");  // the label belongs to the problem the case opened with

    const CurrentCase made = CurrentCase::from_save_result(form, "2026-01-01T00:00:00+00:00");
    EXPECT_EQ(made.problem_uuid, "p2");
    // A new case has no earlier label to keep, so with none in the form it takes the symptom.
    EXPECT_EQ(made.problem_label, "stall");
    EXPECT_EQ(made.created_at, "2026-01-01T00:00:00+00:00");
    // A UUID in text is 36 characters: 32 hex digits and 4 hyphens.
    EXPECT_EQ(made.case_uuid.size(), 36u);
    form.problem_id.reset();
    // With no problem chosen in the form, a new case gets a problem id of its own.
    EXPECT_EQ(CurrentCase::from_save_result(form, "t").problem_uuid->size(), 36u);
}

// A diagnostic saved for a problem the vehicle already has carries that problem's label, so the
// window title names the problem before the case is ever read back (offline, it never is).
TEST(CurrentCase, ADiagnosticOfAnExistingProblemIsLabelledByIt) {
    ui::SaveCaseResult form;
    form.plate = "XYZ9K88";
    form.problem_id = "p7";
    form.problem_label = "Stalls when hot";
    const CurrentCase made = CurrentCase::from_save_result(form, "2026-01-01T00:00:00+00:00");
    EXPECT_EQ(made.problem_label, "Stalls when hot");
    EXPECT_FALSE(made.symptom);
    const std::string title =
        app::compose_window_title({.version = "4.0.0", .open_case = &made}, app::TitleTexts{"draft", "saved", "unsaved", "", ""},
                             [](int64_t) { return std::tm{}; });
    EXPECT_NE(title.find("XYZ9K88 - Stalls when hot"), std::string::npos) << title;

    // When the form brings a label along with the id, both are replaced together, so the title
    // cannot name the previous problem.
    CurrentCase open = made;
    form.problem_id = "p8";
    form.problem_label = "Rough idle";
    open.apply_save_form(form);
    EXPECT_EQ(open.problem_uuid, "p8");
    EXPECT_EQ(open.problem_label, "Rough idle");
}

TEST(CurrentCase, TimesAreUtcWithTheirOffsetAndNoSpareDigits) {
    EXPECT_EQ(app::rfc3339_plus_zero({1700000000, 0}), "2023-11-14T22:13:20+00:00");
    EXPECT_EQ(app::rfc3339_plus_zero({1700000000, 500'000'000}), "2023-11-14T22:13:20.5+00:00");
    // 120000 ns is .000120000 s: the zeros at the end go, but those after the point must stay, or
    // the value would change. With zero nanoseconds the point goes too.
    EXPECT_EQ(app::rfc3339_plus_zero({1700000000, 120'000}), "2023-11-14T22:13:20.00012+00:00");
}
