// The written form of a backup package: folder and file names of media entries, entry times,
// the order of cases, the document's text, its reader and the id and name checks; the member
// that says what a case's version was to the cloud, and the release before reading past it.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "cases/backup/package.hpp"

namespace {

using namespace cases::backup;

// Letters and digits are kept in upper case, and a plate with none left falls back to no-plate.
// Names that Windows reserves for devices (CON, COM1, LPT9) get a hyphen at the end, while COM0
// and COM10 stay as they are. The 20 letters of the last row are cut to 16.
TEST(BackupPackage, FolderNames) {
    const struct {
        std::optional<std::string> plate;
        const char* folder;
    } cases[] = {
        {"abc-1234", "ABC1234"},  {"ABC-123", "ABC123"}, {std::nullopt, "no-plate"}, {"--..", "no-plate"},
        {"con", "CON-"},          {"com1", "COM1-"},     {"lpt9", "LPT9-"},         {"com0", "COM0"},
        {"com10", "COM10"},       {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},
    };
    for (const auto& c : cases) EXPECT_EQ(package_folder_name(c.plate), c.folder) << c.plate.value_or("<none>");
}

// The number is padded to three digits but not cut, so 1000 keeps all four. The date is added only
// when the first ten bytes have the form YYYY-MM-DD, and a content type without a known extension
// gives .bin.
TEST(BackupPackage, MediaFileNames) {
    EXPECT_EQ(media_file_name(1, "2024-05-01T10:00:00Z", "image/png"), "001-2024-05-01.png");
    EXPECT_EQ(media_file_name(2, "2024-05-01", "image/jpeg"), "002-2024-05-01.jpg");
    // The first ten bytes are 2024-5-1T1, which is no date, so the name is left with its number
    // alone.
    EXPECT_EQ(media_file_name(3, "2024-5-1T10:00:00Z", "video/mp4"), "003.mp4");
    EXPECT_EQ(media_file_name(1000, std::nullopt, "application/pdf"), "1000.bin");
    // A multi-byte character straddling byte 10 is no date.
    EXPECT_EQ(media_file_name(4, "2024-05-0\xc3\xa9", "image/png"), "004.png");
}

TEST(BackupPackage, EntryTimes) {
    constexpr int64_t kNow = 1'700'000'000;  // 2023-11-14T22:13:20Z
    // Packs the fields as zip stores them: seven bits for the years since 1980, four for the month
    // and five for the day; then hour, minute and half the seconds. Halving loses odd seconds, so
    // 10:00:03 is stored as 10:00:02.
    const auto dos = [](int y, int mo, int d, int h, int mi, int s) {
        return DosTime{static_cast<uint16_t>(((y - 1980) << 9) | (mo << 5) | d),
                       static_cast<uint16_t>((h << 11) | (mi << 5) | (s / 2))};
    };
    EXPECT_EQ(zip_entry_time("2024-05-01T10:00:03Z", kNow), dos(2024, 5, 1, 10, 0, 3));
    // Offsets are turned into UTC: 10:00 at -03:00 becomes 13:00.
    EXPECT_EQ(zip_entry_time("2024-05-01T10:00:00-03:00", kNow), dos(2024, 5, 1, 13, 0, 0));
    // A year outside 1980 to 2107, the range seven bits can hold, is moved to the nearer end while
    // month, day and time stay.
    EXPECT_EQ(zip_entry_time("1975-06-02T08:30:00Z", kNow), dos(1980, 6, 2, 8, 30, 0));
    EXPECT_EQ(zip_entry_time("2200-01-01T00:00:00Z", kNow), dos(2107, 1, 1, 0, 0, 0));
    // 1980 is a leap year like 1976, so the 29th of February survives the move.
    EXPECT_EQ(zip_entry_time("1976-02-29T12:00:00Z", kNow), dos(1980, 2, 29, 12, 0, 0));
    // 2108 would move to 2107, which has no 29th of February, so the result is the earliest time
    // the format has.
    EXPECT_EQ(zip_entry_time("2108-02-29T12:00:00Z", kNow), dos(1980, 1, 1, 0, 0, 0));
    // A missing or unreadable time takes the given current time instead.
    EXPECT_EQ(zip_entry_time(std::nullopt, kNow), dos(2023, 11, 14, 22, 13, 20));
    EXPECT_EQ(zip_entry_time("yesterday", kNow), dos(2023, 11, 14, 22, 13, 20));
}

// The input is in nanoseconds. The fraction is left out when zero, has three digits when
// milliseconds are enough and six otherwise: 120,000,000 ns gives .120 and 1,000 ns gives .000001.
TEST(BackupPackage, ExportedAtText) {
    EXPECT_EQ(exported_at_text(1'700'000'000'000'000'000), "2023-11-14T22:13:20+00:00");
    EXPECT_EQ(exported_at_text(1'700'000'000'120'000'000), "2023-11-14T22:13:20.120+00:00");
    EXPECT_EQ(exported_at_text(1'700'000'000'000'001'000), "2023-11-14T22:13:20.000001+00:00");
}

TEST(BackupPackage, CaseOrder) {
    // The arguments are plate, creation time and id, the three values the order depends on.
    auto c = [](std::optional<std::string> plate, std::optional<std::string> created, std::string id) {
        cases::CaseDetail d;
        d.plate = std::move(plate);
        d.created_at = std::move(created);
        d.client_uuid = std::move(id);
        return d;
    };
    // The id "a" is used twice, once without a plate and once under abc. In the joined result the
    // first "a" is the abc case and the last is the one without a plate.
    std::vector<cases::CaseDetail> v = {c(std::nullopt, "2020", "a"), c("abc", "2021", "b"), c("ABC", std::nullopt, "c"),
                                        c("abc", "2021", "a"), c("zz9", "2019", "d")};
    std::stable_sort(v.begin(), v.end(), package_case_order);
    std::string ids;
    for (const auto& d : v) ids += d.client_uuid;
    // ABC (no date first, then ties by id), ZZ9, then "no-plate" after every upper-case folder.
    EXPECT_EQ(ids, "cabda");
}

// Pins the layout of the text as well as its content: two-space indentation, format and version
// first, mediaMissing last and no newline at the end.
TEST(BackupPackage, DocumentIsPrettyAndReadsBack) {
    Package p;
    p.exported_at = "2023-11-14T22:13:20+00:00";
    p.app_version = "4.0.0-beta.19";
    cases::CaseDetail d;
    d.client_uuid = "11111111-2222-4333-8444-555555555555";
    d.status = "open";
    d.captures.push_back({"21111111-2222-4333-8444-555555555555", "screenshot", std::nullopt,
                          {{"31111111-2222-4333-8444-555555555555", "screenshot", std::nullopt}}});
    p.cases.push_back(d);
    // The record repeats the ids of the case and capture above, which check_package_ids needs
    // further down. The case has neither plate nor date, hence no-plate/001.jpg.
    p.media.push_back({"31111111-2222-4333-8444-555555555555", d.client_uuid, d.captures[0].client_uuid, "screenshot",
                       "image/jpeg", std::nullopt, "no-plate/001.jpg"});
    const std::string text = write_package(p);
    EXPECT_TRUE(text.starts_with("{\n  \"format\": \"quorvalen-backup\",\n  \"version\": 1,\n"));
    EXPECT_NE(text.find("\"captures\": [\n"), std::string::npos);
    // An absent duration is written as null rather than left out.
    EXPECT_NE(text.find("\"durationMs\": null"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\"mediaMissing\": 0\n}"));
    auto back = read_package(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cases, p.cases);
    EXPECT_EQ(back->media, p.media);
    EXPECT_TRUE(check_package_ids(*back));

    Package empty;
    // Empty lists stay on one line, unlike the filled captures list above.
    EXPECT_NE(write_package(empty).find("\"cases\": [],\n  \"media\": [],"), std::string::npos);
}

TEST(BackupPackage, ReaderRules) {
    const struct {
        const char* text;
        // Empty means that the text must be read. The format is judged before the version: another
        // format with version 9 is NotAPackage, while the right format with version 2 is TooNew.
        std::optional<PackageRefusal> refusal;
    } cases[] = {
        {R"({"format":"quorvalen-backup","version":1})", std::nullopt},
        {R"({"format":"quorvalen-backup","version":0,"extra":[1,{"x":2}]})", std::nullopt},
        {R"( {"version":1,"format":"quorvalen-backup"} )", std::nullopt},
        {R"({"format":"Quorvalen-backup","version":1})", PackageRefusal::NotAPackage},
        {R"({"format":"quorvalen-backup ","version":1})", PackageRefusal::NotAPackage},
        {R"({"format":"other","version":9})", PackageRefusal::NotAPackage},
        {R"({"format":"quorvalen-backup","version":2})", PackageRefusal::TooNew},
        {R"({"format":"quorvalen-backup","version":-1})", PackageRefusal::NotAPackage},
        {R"({"format":"quorvalen-backup","version":1.5})", PackageRefusal::NotAPackage},
        {R"({"format":"quorvalen-backup","version":1,"version":1})", PackageRefusal::NotAPackage},
        {R"({"format":"quorvalen-backup","version":1} x)", PackageRefusal::NotAPackage},
        {R"([{"format":"quorvalen-backup","version":1}])", PackageRefusal::NotAPackage},
        {R"({"format":"quorvalen-backup","version":1,"media":[{"clientUuid":"a","caseClientUuid":"b",)"
         R"("captureClientUuid":"c","kind":"k","contentType":"t","file":"f","more":1}]})",
         std::nullopt},
        {R"({"format":"quorvalen-backup","version":1,"media":[{"clientUuid":"a","caseClientUuid":"b",)"
         R"("captureClientUuid":"c","kind":"k","contentType":"t"}]})",
         PackageRefusal::NotAPackage},
        {R"({"format":"quorvalen-backup","version":1,"cases":[{"bad":true}]})", PackageRefusal::NotAPackage},
        // The lists are read one element at a time: what the whole tree refused is still refused.
        {R"({"format":"quorvalen-backup","version":1,"cases":[],"cas\u0065s":[]})", PackageRefusal::NotAPackage},
        {R"({"format":"quorvalen-backup","version":1,"extra":1,"extra":2})", PackageRefusal::NotAPackage},
        {R"({"format":"quorvalen-backup","version":1,"extra":{"x":1,"x":2}})", PackageRefusal::NotAPackage},
        {R"({"format":"quorvalen-backup","version":1,"cases":null})", PackageRefusal::NotAPackage},
        {R"({"format":"quorvalen-backup","version":1,"media":{}})", PackageRefusal::NotAPackage},
        {R"({"format":"quorvalen-backup","version":1,"media":[{"clientUuid":"a","clientUuid":"a","caseClientUuid":"b",)"
         R"("captureClientUuid":"c","kind":"k","contentType":"t","file":"f"}]})",
         PackageRefusal::NotAPackage},
        {R"({"format":"quorvalen-backup","version":1,"media":[{"clientUuid":"a\"],[{","caseClientUuid":"b",)"
         R"("captureClientUuid":"c","kind":"k","contentType":"t","file":"f\\"} , {"clientUuid":"d","caseClientUuid":"b",)"
         R"("captureClientUuid":"c","kind":"k","contentType":"t","file":"g"}] })",
         std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = read_package(c.text);
        if (c.refusal) {
            // This has to stop the test, since the next line takes the error out of the result.
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error(), *c.refusal) << c.text;
        } else {
            EXPECT_TRUE(r) << c.text;
        }
    }
    // Brackets and quotes inside texts do not split the elements.
    auto two = read_package(cases[std::size(cases) - 1].text);
    // The text is that of the table's last row, so new rows belong above it.
    ASSERT_TRUE(two);
    ASSERT_EQ(two->media.size(), 2u);
    // The escaped quote does not end the text, so the brackets after it are still part of the id.
    EXPECT_EQ(two->media[0].client_uuid, "a\"],[{");
    // Here the two backslashes stand for one, and the quote after them does end the text. A reader
    // that took that quote as escaped would run on into the second element.
    EXPECT_EQ(two->media[0].file, "f\\");
    EXPECT_EQ(two->media[1].client_uuid, "d");
}

// Refused are empty and absolute names, empty, "." or ".." parts, backslashes, a drive prefix and
// a slash at the end. The check looks at whole parts, so a..b/c passes.
TEST(BackupPackage, EntryNamesThatCouldEscape) {
    for (const char* bad : {"", "/etc/passwd", "../x.png", "a/../../x", "a//b", "./a", "a\\b", "C:x", "a/"}) {
        EXPECT_TRUE(unsafe_entry_name(bad)) << bad;
    }
    for (const char* good : {"dados.json", "ABC123/001-2024-05-01.png", "no-plate/001.bin", "a..b/c"}) {
        EXPECT_FALSE(unsafe_entry_name(good)) << good;
    }
}

TEST(BackupPackage, RecordsMustNameThePackagesOwnMediaAndSafeEntries) {
    const std::string kCase = "11111111-2222-4333-8444-555555555555";
    const std::string kCapture = "21111111-2222-4333-8444-555555555555";
    const std::string kMedia = "31111111-2222-4333-8444-555555555555";
    // Builds a package of one case around the record. The ids srv-7, cap 1 and m.1 are copied into
    // the case so that they match; with any other id the case keeps the constants above, and a
    // record that differs from them points at nothing.
    auto package = [&](PackagedMedia m) {
        Package p;
        cases::CaseDetail d;
        d.client_uuid = m.case_client_uuid == "srv-7" ? "srv-7" : kCase;
        d.captures.push_back({m.capture_client_uuid == "cap 1" ? "cap 1" : kCapture, "screenshot", std::nullopt,
                              {{m.client_uuid == "m.1" ? "m.1" : kMedia, "screenshot", std::nullopt}}});
        p.cases.push_back(d);
        // The record is moved only after its ids have been read for the case.
        p.media.push_back(std::move(m));
        return p;
    };
    const PackagedMedia good{kMedia, kCase, kCapture, "screenshot", "image/png", std::nullopt, "no-plate/001.png"};
    EXPECT_TRUE(check_package_ids(package(good)));
    // Ids are any text: a server-made case id and other ids that are no UUIDs.
    EXPECT_TRUE(check_package_ids(package({"m.1", "srv-7", "cap 1", "screenshot", "image/png", std::nullopt, "no-plate/001.png"})));
    // Six copies of a record that passes, each with a single field changed, so every refusal has
    // one cause.
    std::vector<PackagedMedia> bad(6, good);
    bad[0].client_uuid = "../../cases-mirror-v7";
    bad[1].client_uuid = "41111111-2222-4333-8444-555555555555";  // listed by no capture
    bad[2].case_client_uuid = "51111111-2222-4333-8444-555555555555";
    // Refused because no capture in the case has this id, not for its form: "cap 1" is no UUID
    // either and passes above.
    bad[3].capture_client_uuid = "not-a-uuid";
    // From here on the ids all match, and the entry name alone causes the refusal.
    bad[4].file = "../outside.png";
    bad[5].file = "/tmp/abs.png";
    for (const auto& m : bad) EXPECT_FALSE(check_package_ids(package(m))) << m.client_uuid << " " << m.file;
}

}  // namespace

namespace {

// A document of this release, as the fixture holds it: a case whose version waited to upload when
// the package was made, with its "upload" member, and one without the member.
cases::backup::Package package_with_an_upload_member() {
    using cases::sync::UploadState;
    using cases::sync::VersionMark;
    // The values must agree with upload-member.json byte for byte once written, so a change here
    // needs the same change in the fixture.
    cases::backup::Package p;
    p.exported_at = "2026-03-02T10:00:00+00:00";
    p.app_version = "4.1.0";
    cases::CaseDetail waited;
    waited.external_id = "srv-17";
    waited.client_uuid = "11111111-2222-4333-8444-555555555555";
    waited.status = "saved";
    waited.plate = "ABC1D23";
    waited.conclusion = "belt replaced";
    waited.captures.push_back({"21111111-2222-4333-8444-555555555555", "screenshot", std::nullopt,
                               {{"31111111-2222-4333-8444-555555555555", "screenshot", std::nullopt}}});
    // Copied once the first case is complete, so it shares the status, plate and conclusion. It
    // needs ids of its own, because uploads are looked up by client id.
    cases::CaseDetail delivered = waited;
    delivered.external_id = "srv-18";
    delivered.client_uuid = "12111111-2222-4333-8444-555555555555";
    delivered.captures.clear();
    p.cases = {waited, delivered};
    // The key is the client id, not the external id. The second case gets no entry, and that is
    // what leaves its upload member out of the text.
    p.uploads.emplace(waited.client_uuid,
                      UploadState{true,
                                  {"31111111-2222-4333-8444-555555555555"},
                                  VersionMark{"0123456789abcdef", {{"21111111-2222-4333-8444-555555555555", ""}}},
                                  std::vector<std::string>{"00112233445566ff"}});
    return p;
}

// Binary mode keeps line ends as they are, which the byte comparison relies on. A file that cannot
// be opened gives an empty string, so callers have to check for that.
std::string fixture(const char* name) {
    std::ifstream in(std::string(QRV_TEST_DATA_DIR) + "/backup/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The writer gives the fixture's bytes, which read back whole. The release before reads each case
// record with the case record's reader, which skips a member it does not know: it reads the same
// cases from the fixture (and their versions as delivered, as it reads every case).
TEST(BackupPackage, TheUploadMemberReadsBackAndTheReleaseBeforeSkipsIt) {
    const cases::backup::Package p = package_with_an_upload_member();
    const std::string text = fixture("upload-member.json");
    ASSERT_FALSE(text.empty());
    // Equality of the whole text covers the order of members and the spacing too, not just the
    // values.
    EXPECT_EQ(cases::backup::write_package(p), text);
    auto back = cases::backup::read_package(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cases, p.cases);
    // Compares the whole map, so it would also fail if the second case came back with an upload
    // state.
    EXPECT_EQ(back->uploads, p.uploads);

    // The document object and its cases list add two levels around each case record, hence the
    // depth of a case plus 2.
    const auto doc = util::json::parse_strict(text, cases::kCaseDetailMaxDepth + 2);
    ASSERT_TRUE(doc);
    const util::json::Value* listed = doc->find("cases");
    ASSERT_NE(listed, nullptr);
    // The loop below indexes the parsed list by the expected cases, so the sizes have to agree
    // first.
    ASSERT_EQ(listed->items.size(), p.cases.size());
    for (size_t i = 0; i < p.cases.size(); ++i) {
        // The first record still contains its upload member at this point; the case reader has to
        // pass over it and give an equal case.
        auto c = cases::CaseDetail::deserialize(listed->items[i]);
        ASSERT_TRUE(c) << c.error();
        EXPECT_EQ(*c, p.cases[i]);
    }
}

TEST(BackupPackage, UploadMemberRules) {
    // The text stops inside the case object. Each row supplies its last member, and the loop then
    // closes the object, the list and the document.
    const std::string head = R"({"format":"quorvalen-backup","version":1,"cases":[{"externalId":"","clientUuid":"c","status":"saved",)";
    const struct {
        // Members of upload may be left out, unknown ones are skipped and null is accepted. A
        // member of the wrong type is refused, such as a string for waited or for the media list.
        const char* upload;
        bool reads;
    } rows[] = {
        {R"("upload":{"waited":true,"media":["m"]})", true},
        {R"("upload":{"waited":false,"later":{"x":1}})", true},  // a member it does not know
        {R"("upload":null)", true},
        {R"("upload":{"waited":"yes"})", false},
        {R"("upload":{"media":"m"})", false},
        {R"("upload":{"delivered":{"drawings":{}}})", false},
        {R"("upload":[true])", false},
    };
    for (const auto& row : rows) {
        const std::string text = head + row.upload + "}]}";
        // One bad upload member refuses the whole package, not only the case that has it.
        EXPECT_EQ(cases::backup::read_package(text).has_value(), row.reads) << row.upload;
    }
}

}  // namespace
