// The JSON form of the case detail records: the writer's fixed bytes and the readers' rules.

#include <limits>

#include <gtest/gtest.h>

#include "cases/model/case_detail.hpp"

using cases::CaseDetail;

namespace {

// Holds the exact text of a record with only its client uuid and status set, with all 17 keys in
// the writer's order. AllNoneWritesEveryKey uses it as expected output and FromReader as input, so
// a change to key order or null handling shows up in both.
constexpr const char* kAllNone =
    R"({"externalId":"","clientUuid":"c1","status":"saved","plate":null,"vehicleMake":null,"vehicleModel":null,)"
    R"("ownerName":null,"problemClientUuid":null,"problemLabel":null,"problemStatus":null,"vehicleKm":null,)"
    R"("vehicleDistanceUnit":null,"symptom":null,"conclusion":null,"scannerCodes":null,"createdAt":null,"captures":[]})";

// Leaves the other fields at their defaults, so the optional ones hold nothing and the capture
// list is empty. Its uuid and status must match the values spelled out in kAllNone.
CaseDetail minimal() {
    CaseDetail d;
    d.client_uuid = "c1";
    d.status = "saved";
    return d;
}

// Puts extra members after the three required ones, so the argument must be empty or start with a
// comma: passing ,"plate":"A" gives a complete object ending in "plate":"A"}.
std::string with(std::string_view members) {
    return std::string(R"({"externalId":"e","clientUuid":"c","status":"s")") + std::string(members) + "}";
}

TEST(CaseDetailJson, AllNoneWritesEveryKey) {
    EXPECT_EQ(minimal().to_json(), kAllNone);
}

// Fills the record with values that are easy to lose: an empty but present plate, quotes, a
// control byte, a negative distance and the largest 32-bit duration.
TEST(CaseDetailJson, FullRecordRoundTripsByteForByte) {
    CaseDetail d = minimal();
    d.external_id = "srv-9";
    d.plate = "";
    d.vehicle_make = "Fiat \"Uno\"\n";
    d.owner_name = "Jo\xc3\xa3o / Ma\x01ria";
    d.problem_client_uuid = "p1";
    d.vehicle_km = -5;
    d.vehicle_distance_unit = "KM";
    d.created_at = "2024-01-02T03:04:05Z";
    // The keys go in as b, a, c and are expected back sorted as a, b, c. The number 2.0 must keep
    // its fraction, and 1e300 is written as 1e+300.
    auto ann = cases::JsonTree::from_value(*util::json::parse_strict(R"({"b":1,"a":[2.0,-3,1e300,"x"],"c":null})"));
    d.captures.push_back({"cap1", "screenshot", ann, {{"m1", "screenshot", std::nullopt}, {"m2", "video_clip", 4294967295u}}});
    d.captures.push_back({"cap2", "background", std::nullopt, {}});

    std::string text = d.to_json();
    EXPECT_NE(text.find(R"("vehicleMake":"Fiat \"Uno\"\n")"), std::string::npos);
    EXPECT_NE(text.find("\"ownerName\":\"Jo\xc3\xa3o / Ma\\u0001ria\""), std::string::npos);
    EXPECT_NE(text.find(R"("annotations":{"a":[2.0,-3,1e+300,"x"],"b":1,"c":null})"), std::string::npos);
    EXPECT_NE(text.find(R"("durationMs":4294967295)"), std::string::npos);
    EXPECT_NE(text.find(R"({"clientUuid":"cap2","kind":"background","annotations":null,"media":[]})"), std::string::npos);

    auto back = CaseDetail::from_json(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    // Comparing the records catches a field lost on reading, such as the empty plate coming back
    // as no value. Comparing the text again then shows that reading and writing settle on the same
    // bytes.
    EXPECT_EQ(*back, d);
    EXPECT_EQ(back->to_json(), text);
}

// Table of inputs for from_json, run in one loop. Keys are matched by exact case. Repeating a
// known key is an error, while unknown keys and keys inside annotations may repeat.
TEST(CaseDetailJson, ReadRules) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        const char* fragment;  // in the error, or empty
    };
    // An array is also accepted in place of an object, with values in field order. Sixteen values
    // pass because only the last field, captures, may be left off; 5 and 18 are refused. In the
    // nesting case, the 130 brackets sit inside three more levels: the record, the captures list
    // and the capture.
    const Case cases[] = {
        {"only the required keys", R"({"externalId":"","clientUuid":"c","status":"s"})", true, ""},
        {"leading white space and foreign keys", " \r\n\t" + with(R"(,"ExternalId":1,"extra":{"x":[1]})"), true, ""},
        {"missing status", R"({"externalId":"","clientUuid":"c"})", false, "missing field `status`"},
        {"key differing in case only", R"({"ExternalId":"","clientUuid":"c","status":"s"})", false,
         "missing field `externalId`"},
        {"duplicate plate", with(R"(,"plate":"A","plate":"B")"), false, "duplicate field `plate`"},
        {"foreign key repeated", with(R"(,"extra":1,"extra":{"x":[1]})"), true, ""},
        {"annotations with a repeated key", with(R"(,"captures":[{"clientUuid":"x","kind":"k","annotations":{"a":1,"a":2}}])"),
         true, ""},
        {"km beyond i32", with(R"(,"vehicleKm":3000000000)"), false, "invalid value: integer `3000000000`, expected i32"},
        {"km with a fraction", with(R"(,"vehicleKm":12.0)"), false, "invalid type: floating point `12.0`, expected i32"},
        {"km as text", with(R"(,"vehicleKm":"5")"), false, "expected i32"},
        {"negative duration", with(R"(,"captures":[{"clientUuid":"x","kind":"k","media":[{"clientUuid":"m","kind":"k","durationMs":-1}]}])"),
         false, "expected u32"},
        {"captures null", with(R"(,"captures":null)"), false, "invalid type: null"},
        {"media null", with(R"(,"captures":[{"clientUuid":"x","kind":"k","media":null}])"), false, "invalid type: null"},
        {"capture without kind", with(R"(,"captures":[{"clientUuid":"x"}])"), false, "missing field `kind`"},
        {"status null", R"({"externalId":"","clientUuid":"c","status":null})", false, "invalid type: null"},
        {"not an object", R"("text")", false, "expected struct CaseDetail"},
        {"trailing characters", with("") + " x", false, ""},
        {"positional, 16 values", R"(["e","c","s","P",null,null,null,null,null,null,7,null,null,null,null,null])", true, ""},
        {"positional, 5 values", R"(["e","c","s",null,null])", false,
         "invalid length 5, expected struct CaseDetail with 17 elements"},
        {"positional, 18 values", R"(["e","c","s",null,null,null,null,null,null,null,null,null,null,null,null,null,[],1])",
         false, "invalid length 18"},
        {"positional capture of 2 values", with(R"(,"captures":[["x","k"]])"), false,
         "struct CaseCaptureDetail with 4 elements"},
        {"positional media", with(R"(,"captures":[["x","k",null,[["m","video_clip",5]]]])"), true, ""},
        {"too deep", with(R"(,"captures":[{"clientUuid":"x","kind":"k","annotations":)" + std::string(130, '[') +
                          std::string(130, ']') + "}]"),
         false, "nesting"},
    };
    for (const auto& c : cases) {
        // Names the running case in a failure message, since the cases all share the same
        // assertion lines.
        SCOPED_TRACE(c.name);
        auto r = CaseDetail::from_json(c.text);
        EXPECT_EQ(r.has_value(), c.ok) << (r ? r->to_json() : r.error());
        // An empty fragment means the wording is not pinned down, as in the trailing characters
        // case, which must still be refused.
        if (!r && *c.fragment) {
            EXPECT_NE(r.error().find(c.fragment), std::string::npos) << r.error();
        }
        // Whatever the reason for refusal, the error must also contain the word line, even where
        // no fragment is given.
        if (!r) {
            EXPECT_NE(r.error().find("line"), std::string::npos) << r.error();
        }
    }
}

// Checks the values that come out, where ReadRules looks only at acceptance. A null plate reads as
// no value but an empty model stays an empty string, and a capture without media gets an empty
// list.
TEST(CaseDetailJson, ValuesAsRead) {
    auto d = CaseDetail::from_json(with(
        R"(,"plate":null,"vehicleModel":"","vehicleKm":-5,"captures":[{"clientUuid":"x","kind":"k","annotations":null,)"
        R"("media":[{"clientUuid":"m","kind":"video_clip","durationMs":4294967295}]},{"clientUuid":"y","kind":"k"}])"));
    ASSERT_TRUE(d.has_value()) << d.error();
    EXPECT_FALSE(d->plate.has_value());
    EXPECT_EQ(d->vehicle_model, "");
    EXPECT_EQ(d->vehicle_km, -5);
    ASSERT_EQ(d->captures.size(), 2u);
    EXPECT_FALSE(d->captures[0].annotations.has_value());
    EXPECT_EQ(d->captures[0].media.at(0).duration_ms, 4294967295u);
    EXPECT_TRUE(d->captures[1].media.empty());

    // The 7 is the eleventh value, which is the place of vehicleKm in the field order; the absent
    // seventeenth leaves captures empty.
    auto p = CaseDetail::from_json(R"(["e","c","s","P",null,null,null,null,null,null,7,null,null,null,null,null])");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->plate, "P");
    EXPECT_EQ(p->vehicle_km, 7);
    EXPECT_TRUE(p->captures.empty());
}

// Integers at both 64-bit ends must come back digit for digit, and 2.0 and 2 must stay different.
// The 21-digit h fits no 64-bit integer, so it becomes a double and is written as
// 1.2345678901234568e+20.
TEST(CaseDetailJson, AnnotationNumbersKeepTheirKind) {
    auto v = util::json::parse_strict(
        R"({"u":18446744073709551615,"i":-9223372036854775808,"f":2.0,"g":2,"h":123456789012345678901,"e":-0.0})");
    ASSERT_TRUE(v.has_value()) << v.error();
    std::string out;
    cases::JsonTree::from_value(*v).write(out);
    EXPECT_EQ(out, R"({"e":-0.0,"f":2.0,"g":2,"h":1.2345678901234568e+20,"i":-9223372036854775808,"u":18446744073709551615})");
    cases::JsonTree inf;
    inf.kind = cases::JsonTree::Kind::Float;
    // JSON has no way to write infinity, so the writer must put null to keep the output valid.
    inf.f = std::numeric_limits<double>::infinity();
    out.clear();
    inf.write(out);
    EXPECT_EQ(out, "null");
}

// Body that serves a fixed text in pieces of at most 3 bytes, so a reader that takes one read for
// the whole body fails. After the text it reports either the end or the given error.
class StringBody : public cases::ResponseBody {
public:
    StringBody(std::string text, std::optional<std::string> error = std::nullopt)
        : text_(std::move(text)), error_(std::move(error)) {}
    util::Result<size_t> read(std::span<char> buf) override {
        // The error comes only once the text is used up, which imitates a connection that breaks
        // partway through.
        if (pos_ == text_.size() && error_) return util::fail("{}", *error_);
        // At the end of the text nothing remains, so n is 0, which signals the end of the body.
        size_t n = std::min<size_t>(std::min<size_t>(buf.size(), 3), text_.size() - pos_);  // small pieces
        std::copy_n(text_.data() + pos_, n, buf.data());
        pos_ += n;
        return n;
    }

private:
    std::string text_;
    std::optional<std::string> error_;
    // Count of bytes already served. It never passes the text's length, so the unsigned
    // subtraction in read cannot wrap.
    size_t pos_ = 0;
};

TEST(CaseDetailJson, FromReader) {
    StringBody good(std::string(kAllNone) + " \n");
    auto d = CaseDetail::from_reader(good);
    ASSERT_TRUE(d.has_value()) << d.error();
    EXPECT_EQ(*d, minimal());

    StringBody trailing(std::string(kAllNone) + " {}");
    auto t = CaseDetail::from_reader(trailing);
    ASSERT_FALSE(t.has_value());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(t.error().rfind("Failed to read JSON: ", 0), 0u);

    // The text is also broken JSON, but the read error must win and come through unchanged,
    // without the prefix used for parse failures.
    StringBody timeout(R"({"externalId")", "operation timed out");
    auto e = CaseDetail::from_reader(timeout);
    ASSERT_FALSE(e.has_value());
    EXPECT_EQ(e.error(), "operation timed out");
}

// A drawing state received twice under one key keeps the later value, as a free JSON value
// does; the case is not lost over it.
TEST(CaseDetailJson, AnnotationsRepeatedKeyTakesTheLaterValue) {
    // The second b replaces the first one whole; the two are not merged, so no z remains in the
    // output.
    auto d = CaseDetail::from_json(with(
        R"(,"captures":[{"clientUuid":"x","kind":"k","annotations":{"b":{"z":1,"z":[2]},"a":1,"b":{"y":3}}}])"));
    ASSERT_TRUE(d.has_value()) << d.error();
    std::string out;
    d->captures.at(0).annotations->write(out);
    EXPECT_EQ(out, R"({"a":1,"b":{"y":3}})");
}

// A body that never ends (or is merely huge) is refused once it passes the limit instead of
// being collected whole.
TEST(CaseDetailJson, FromReaderStopsAtTheSizeLimit) {
    class EndlessBody : public cases::ResponseBody {
    public:
        util::Result<size_t> read(std::span<char> buf) override {
            // Spaces are allowed before a JSON value, so the content alone gives no reason to stop
            // and only the size limit can end the read.
            std::fill(buf.begin(), buf.end(), ' ');
            served += buf.size();
            return buf.size();
        }
        size_t served = 0;
    };
    EndlessBody body;
    auto r = CaseDetail::from_reader(body);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().rfind("Failed to read JSON: ", 0), 0u) << r.error();
    // The allowance of 65536 bytes leaves room for the read that crosses the limit, as the reader
    // may notice only after a full buffer arrives.
    EXPECT_LE(body.served, cases::kMaxCaseDetailBytes + 65536);
}

// Items follow the order of captures and of media within them, and a capture without media adds
// none: 2 + 0 + 2 gives 4. Each item carries the uuids of its case and capture. Only the exact
// kind video_clip gives video/mp4; Video_Clip and the empty kind fall back to image/png.
TEST(CaseDetailJson, MediaItems) {
    CaseDetail d = minimal();
    d.captures.push_back({"cap1", "screenshot", std::nullopt, {{"m1", "video_clip", 10u}, {"m2", "Video_Clip", std::nullopt}}});
    d.captures.push_back({"cap2", "background", std::nullopt, {}});
    d.captures.push_back({"cap3", "screenshot", std::nullopt, {{"m3", "", std::nullopt}, {"m4", "background", std::nullopt}}});
    auto items = d.media_items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], (cases::MediaMeta{"m1", "c1", "cap1", "video_clip", "video/mp4", 10u}));
    EXPECT_EQ(items[1].content_type, "image/png");
    EXPECT_EQ(items[2].capture_client_uuid, "cap3");
    EXPECT_EQ(items[2].content_type, "image/png");
    EXPECT_EQ(items[3].media_client_uuid, "m4");
}

}  // namespace
