/*
 * Writes a backup package's JSON document and reads it back, and gives the names, order, zip times
 * and checks its entries need. Writing builds each piece as compact JSON and passes it through one
 * indenting filter whose state carries over between calls, so a document can be put out a record
 * at a time. Reading pulls bytes through a scanner that cuts out one value's text at a time,
 * parses it strictly, decodes it and hands it to the caller's visitor; the root's scalars are
 * judged after the last byte. The whole-package forms are thin loops over these streaming ones.
 */
#include "cases/backup/package.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "cases/model/record_read.hpp"
#include "cases/plate.hpp"
#include "util/json.hpp"
#include "util/rfc3339.hpp"

namespace cases::backup {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Civil date of a day count since 1970-01-01 (proleptic Gregorian).
struct Civil {
    // The year is signed because dates before year 0 can come out of the conversion; month runs 1
    // to 12 and day 1 to 31.
    int64_t year;
    unsigned month;
    unsigned day;
};

// Counts from 0000-03-01, so that a leap day falls at the end of a counted year, then splits the
// count into 400-year eras of 146097 days. Day 0 becomes 719468: era 4, day 135080 of it, year 369
// of it, day 306 of that year, which is month 10 counted from March, hence 1 January, 1970.
Civil civil_from_days(int64_t z) {
    z += 719468;
    // Division truncates toward zero, so a negative count is shifted first to round down;
    // otherwise the day within the era would be negative and wrap in the unsigned cast.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the counted year that began the March before, so they take
    // one year more.
    return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12: it indexes the table without a check.
unsigned days_in_month(int64_t y, unsigned m) {
    static constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Writes the comma that parts this member from the one before, so the first member of an object
// must pass `first`. The name goes out unescaped and has to be plain text that needs no escaping.
void key(std::string& out, std::string_view k, bool first = false) {
    if (!first) out.push_back(',');
    out.push_back('"');
    out += k;
    out += "\":";
}

// The member names here must match those read_media asks for, since both sides spell them out on
// their own. An absent duration is written as null, not left out.
void write_media(std::string& out, const PackagedMedia& m) {
    out.push_back('{');
    key(out, "clientUuid", true);
    util::json::write_string(out, m.client_uuid);
    key(out, "caseClientUuid");
    util::json::write_string(out, m.case_client_uuid);
    key(out, "captureClientUuid");
    util::json::write_string(out, m.capture_client_uuid);
    key(out, "kind");
    util::json::write_string(out, m.kind);
    key(out, "contentType");
    util::json::write_string(out, m.content_type);
    key(out, "durationMs");
    if (m.duration_ms) out += std::to_string(*m.duration_ms);
    else out += "null";
    key(out, "file");
    util::json::write_string(out, m.file);
    out.push_back('}');
}

using util::json::Kind;
using util::json::Value;

// Makes a missing member an error that names it, before record::read_text judges the value that is
// there.
util::Result<std::string> req_text(const Value& obj, std::string_view k) {
    const Value* v = obj.find(k);
    if (v == nullptr) return util::fail("missing field `{}`", k);
    return record::read_text(*v);
}

// Stops at the first member that fails, so a record is handed on whole or not at all. Members it
// does not know are ignored.
util::Result<PackagedMedia> read_media(const Value& v) {
    if (v.kind != Kind::Object) return record::invalid_type(v, "a PackagedMedia map");
    PackagedMedia m;
    m.client_uuid = QRV_TRY(req_text(v, "clientUuid"));
    m.case_client_uuid = QRV_TRY(req_text(v, "caseClientUuid"));
    m.capture_client_uuid = QRV_TRY(req_text(v, "captureClientUuid"));
    m.kind = QRV_TRY(req_text(v, "kind"));
    m.content_type = QRV_TRY(req_text(v, "contentType"));
    m.duration_ms = QRV_TRY(record::read_opt_int<uint32_t>(v.find("durationMs"), "u32"));
    m.file = QRV_TRY(req_text(v, "file"));
    return m;
}

// A case record's "upload" member; none when it has none (or is in the positional form).
util::Result<std::optional<sync::UploadState>> upload_of(const Value& record) {
    const Value* upload = record.find("upload");
    if (upload == nullptr || upload->is_null()) return std::nullopt;
    return QRV_TRY_CTX(sync::UploadState::from_value(*upload), "`upload`");
}

// Takes an int so that peek's -1 can be passed straight in; it matches none of the four characters
// and so ends a run of space.
bool json_space(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A document read a piece at a time, cut into the texts of its values without building a tree of
// the whole: the root object's grammar (keys, colons, commas, the two lists' elements) is checked
// here, and every value's own text by parse_strict, one value at a time.
class DocumentScanner {
public:
    // Keeps a reference to the source, which must outlive the scanner.
    explicit DocumentScanner(const DocumentSource& source) : source_(source), buffer_(kChunk) {}

    // The next byte without taking it; -1 at the end of the document or when the source failed.
    int peek() {
        if (at_ == filled_ && !refill()) return -1;
        // The cast keeps bytes from 0x80 up positive; a plain signed char 0xFF would look like the
        // -1 that means the end.
        return static_cast<unsigned char>(buffer_[at_]);
    }
    int get() {
        const int c = peek();
        if (c >= 0) ++at_;
        return c;
    }
    void skip_space() {
        while (json_space(peek())) ++at_;
    }
    // Takes one value's text into `out`: a string to its closing quote, an array or object to the
    // bracket that closes it (brackets inside strings not counted), anything else up to the next
    // white space, comma or closing bracket. Whether the value was whole; what it holds is for
    // parse_strict to judge.
    bool take_value(std::string& out) {
        // The text is cleared but its capacity stays, so one string passed in for value after
        // value seldom has to allocate again.
        out.clear();
        const int first = peek();
        if (first < 0) return false;
        if (first == '"') return take_string(out);
        if (first == '{' || first == '[') {
            // The first byte is an opening bracket, so depth is 1 before a closing one can lower
            // it. The kind of bracket is not compared here: `[}` is cut out as a whole value, and
            // it is the strict parse that turns it down.
            size_t depth = 0;
            while (true) {
                const int c = peek();
                if (c < 0) return false;
                if (c == '"') {
                    if (!take_string(out)) return false;
                    continue;
                }
                out.push_back(static_cast<char>(get()));
                if (c == '{' || c == '[') ++depth;
                if ((c == '}' || c == ']') && --depth == 0) return true;
            }
        }
        while (true) {
            const int c = peek();
            // The delimiter is left in the buffer for the caller's own grammar check. The end of
            // the document also ends such a value, so this branch returns true even with an empty
            // text.
            if (c < 0 || json_space(c) || c == ',' || c == ']' || c == '}') return true;
            out.push_back(static_cast<char>(get()));
        }
    }

private:
    static constexpr size_t kChunk = size_t{1} << 16;

    // Copies the string raw, escapes undecoded. A backslash makes the next byte count as plain
    // content, so in `"a\"b"` the middle quote does not end the string; `\\` uses up both
    // backslashes and the quote after it does.
    bool take_string(std::string& out) {
        out.push_back(static_cast<char>(get()));  // the opening quote
        bool escape = false;
        while (true) {
            const int c = get();
            if (c < 0) return false;
            out.push_back(static_cast<char>(c));
            if (escape) escape = false;
            else if (c == '\\') escape = true;
            else if (c == '"') return true;
        }
    }

    // Called once the buffer is used up, since it overwrites it from the start. A count of 0 means
    // the end; an error, or a count larger than the buffer, means failure. After either one the
    // source is not called again.
    bool refill() {
        if (ended_) return false;
        auto n = source_(buffer_);
        if (!n || *n > buffer_.size()) failed_ = true;
        if (!n || *n == 0 || *n > buffer_.size()) {
            ended_ = true;
            return false;
        }
        at_ = 0;
        filled_ = *n;
        return true;
    }

public:
    // Whether the source failed (rather than ended).
    [[nodiscard]] bool failed() const { return failed_; }

private:
    const DocumentSource& source_;
    std::vector<char> buffer_;
    bool failed_ = false;
    size_t at_ = 0;
    size_t filled_ = 0;
    bool ended_ = false;
};

// The root's scalars as parse_strict read them.
struct RootScalars {
    std::optional<Value> format, version, exported_at, app_version, media_missing;

    // Null for a key not listed: its value has still been parsed strictly by then, but is dropped,
    // so an added member does not make the document unreadable.
    std::optional<Value>* slot(std::string_view key) {
        if (key == "format") return &format;
        if (key == "version") return &version;
        if (key == "exportedAt") return &exported_at;
        if (key == "appVersion") return &app_version;
        if (key == "mediaMissing") return &media_missing;
        return nullptr;
    }
};

}  // namespace

// Plates that normalize to the same text share a folder, and one that normalizes to nothing gets
// "no-plate". Windows reserves the device names, so a dash is added: "COM1" becomes "COM1-", while
// "COM0" and "COM10" stay as they are.
std::string package_folder_name(const std::optional<std::string>& plate) {
    std::string n = normalize_plate(plate.value_or(""));
    // Cut before the device check, so the check sees the name that will be used.
    if (n.size() > 16) n.resize(16);
    if (n.empty()) return "no-plate";
    const bool device3 = n == "CON" || n == "PRN" || n == "AUX" || n == "NUL";
    const bool device4 = n.size() == 4 && (n.starts_with("COM") || n.starts_with("LPT")) && n[3] >= '1' && n[3] <= '9';
    if (device3 || device4) return n + "-";
    return n;
}

CaseOrderKey CaseOrderKey::of(const CaseDetail& c) { return {package_folder_name(c.plate), c.created_at, c.client_uuid}; }

// Folder first, so cases that share a folder come out next to each other; then creation time, with
// cases lacking one ahead of the rest; then the id, which settles equal times so the order does
// not depend on the input's.
bool operator<(const CaseOrderKey& a, const CaseOrderKey& b) {
    if (a.folder != b.folder) return a.folder < b.folder;
    if (a.created_at != b.created_at) {
        if (!a.created_at) return true;
        if (!b.created_at) return false;
        return *a.created_at < *b.created_at;
    }
    return a.client_uuid < b.client_uuid;
}

bool package_case_order(const CaseDetail& a, const CaseDetail& b) { return CaseOrderKey::of(a) < CaseOrderKey::of(b); }

// A missing or unreadable time falls back to `now`. The fields are packed as zip's DOS format has
// them: 2024-03-05 13:45:31 gives date (44 << 9) | (3 << 5) | 5 = 22629 and time (13 << 11) | (45
// << 5) | 15 = 28079, the seconds being halved.
DosTime zip_entry_time(const std::optional<std::string>& text, int64_t now) {
    int64_t secs = now;
    if (text) {
        if (auto t = util::parse_rfc3339(*text)) secs = t->seconds;
    }
    // Rounds down for times before 1970 too: -1 gives day -1, and the second of the day is then
    // 86399. Truncation would give day 0 and a negative second.
    const int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    const auto sod = static_cast<unsigned>(secs - days * 86400);
    Civil c = civil_from_days(days);
    // DOS dates hold 7 bits of years from 1980, so 2107 is the last. Month and day are kept:
    // 1975-06-10 becomes 1980-06-10.
    c.year = std::clamp<int64_t>(c.year, 1980, 2107);
    // Moving the year can leave a day that does not exist: 29 February 2108 would become 29
    // February 2107. Such a date is written as midnight on 1 January 1980.
    if (c.day > days_in_month(c.year, c.month)) return DosTime{static_cast<uint16_t>((1 << 5) | 1), 0};
    DosTime d;
    d.date = static_cast<uint16_t>(((c.year - 1980) << 9) | (c.month << 5) | c.day);
    d.time = static_cast<uint16_t>(((sod / 3600) << 11) | (((sod / 60) % 60) << 5) | ((sod % 60) / 2));
    return d;
}

// Number 7 created at "2024-03-05T10:00:00Z" with extension "jpg" gives "007-2024-03-05.jpg", or
// "007.jpg" when the time does not start with a date. Three digits are a minimum, so number 1000
// is written in full and the names stay distinct.
std::string media_file_name(uint32_t sequence, const std::optional<std::string>& created_at,
                             std::string_view content_type) {
    const std::string_view ext = media_extension(content_type);
    if (created_at && created_at->size() >= 10) {
        const std::string& s = *created_at;
        // A UTF-8 continuation byte at offset 10 means the tenth byte is not a character of its
        // own, so the text is not taken for a date.
        const bool boundary = s.size() == 10 || (static_cast<unsigned char>(s[10]) & 0xC0) != 0x80;
        bool date = boundary && s[4] == '-' && s[7] == '-';
        // Checks the shape and not the calendar: "2024-99-99" passes. Digits and dashes are all
        // that can reach the name from this text.
        for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) date = date && is_digit(s[i]);
        if (date) return fmt::format("{:03}-{}.{}", sequence, s.substr(0, 10), ext);
    }
    return fmt::format("{:03}.{}", sequence, ext);
}

std::string exported_at_text(int64_t unix_nanoseconds) {
    util::UtcDateTime t;
    t.seconds = unix_nanoseconds / 1'000'000'000;
    int64_t ns = unix_nanoseconds % 1'000'000'000;
    // The remainder of a negative time is negative, so a second is borrowed: -1 ns becomes second
    // -1 with 999999999 ns.
    if (ns < 0) {
        ns += 1'000'000'000;
        --t.seconds;
    }
    t.nanoseconds = static_cast<uint32_t>(ns);
    std::string s = util::format_rfc3339(t);
    // Spells the UTC offset as "+00:00" in place of "Z".
    if (!s.empty() && s.back() == 'Z') s.pop_back();
    return s + "+00:00";
}

// Indents compact JSON as it passes, two spaces a level. String, escape, bracket and depth state
// live in the object, so the text may be split between calls at any byte. `{"a":[]}` comes out as
// `{`, then `  "a": []` on its own line, then `}`. White space outside strings would be copied
// through, so the input must have none.
void DocumentWriter::feed(std::string& out, std::string_view compact) {
    auto newline = [&] {
        out.push_back('\n');
        out.append(depth_ * 2, ' ');
    };
    for (const char c : compact) {
        // Inside a string, brackets, commas and colons are content and must neither break the line
        // nor change the depth.
        if (in_string_) {
            out.push_back(c);
            if (escape_) escape_ = false;
            else if (c == '\\') escape_ = true;
            else if (c == '"') in_string_ = false;
            continue;
        }
        // The line break after an opening bracket waits for the next byte, so an empty list or
        // object stays on one line. Its closing bracket is handled here, without lowering a depth
        // that was never raised.
        if (open_) {
            open_ = false;
            if (c == '}' || c == ']') {
                out.push_back(c);
                continue;
            }
            ++depth_;
            newline();
        }
        switch (c) {
            case '"':
                out.push_back(c);
                in_string_ = true;
                break;
            case '{':
            case '[':
                out.push_back(c);
                open_ = true;
                break;
            case '}':
            case ']':
                --depth_;
                newline();
                out.push_back(c);
                break;
            case ',':
                out.push_back(',');
                newline();
                break;
            case ':': out += ": "; break;
            default: out.push_back(c);
        }
    }
}

// Starts the document and leaves the cases list open. The calls must follow in order: head, the
// cases, start_media, the media, tail; each later step closes what an earlier one opened. The
// header's own lists and missing count are not used here.
void DocumentWriter::head(std::string& out, const Package& header) {
    compact_.clear();
    compact_.push_back('{');
    key(compact_, "format", true);
    util::json::write_string(compact_, header.format);
    key(compact_, "version");
    compact_ += std::to_string(header.version);
    key(compact_, "exportedAt");
    util::json::write_string(compact_, header.exported_at);
    key(compact_, "appVersion");
    util::json::write_string(compact_, header.app_version);
    key(compact_, "cases");
    compact_.push_back('[');
    first_ = true;
    feed(out, compact_);
}

// The comma goes before each record but the first, so the writer need not know which one is last.
// Without an upload state the member is left out, which upload_of reads back as none.
void DocumentWriter::add_case(std::string& out, const CaseDetail& c, const std::optional<sync::UploadState>& upload) {
    compact_.clear();
    if (!first_) compact_.push_back(',');
    first_ = false;
    compact_ += c.to_json();
    if (upload) {
        // The record's own members, then this one: its closing brace moves after it.
        compact_.pop_back();
        // Puts a comma before its name, so the case's JSON must already hold at least one member.
        key(compact_, "upload");
        upload->write(compact_);
        compact_.push_back('}');
    }
    feed(out, compact_);
}

// Closes the cases list and resets `first_`, so the first media record gets no comma.
void DocumentWriter::start_media(std::string& out) {
    compact_ = "]";
    key(compact_, "media");
    compact_.push_back('[');
    first_ = true;
    feed(out, compact_);
}

void DocumentWriter::add_media(std::string& out, const PackagedMedia& m) {
    compact_.clear();
    if (!first_) compact_.push_back(',');
    first_ = false;
    write_media(compact_, m);
    feed(out, compact_);
}

// The missing count comes last, after the media, so a streaming caller can count failures while
// writing them.
void DocumentWriter::tail(std::string& out, uint32_t media_missing) {
    compact_ = "]";
    key(compact_, "mediaMissing");
    compact_ += std::to_string(media_missing);
    compact_.push_back('}');
    feed(out, compact_);
}

// Looks up each case's upload state by client id, so a state whose id matches no case is not
// written.
std::string write_package(const Package& p) {
    std::string out;
    DocumentWriter w;
    w.head(out, p);
    for (const CaseDetail& c : p.cases) {
        const auto upload = p.uploads.find(c.client_uuid);
        w.add_case(out, c, upload == p.uploads.end() ? std::nullopt : std::optional(upload->second));
    }
    w.start_media(out);
    for (const PackagedMedia& m : p.media) w.add_media(out, m);
    w.tail(out, p.media_missing);
    return out;
}

// Accepts the root's members in any order, so media may be visited before cases, and a refusal can
// come after records were handed out: the caller must be ready to drop what it received.
std::expected<PackageHeader, PackageRefusal> read_package_stream(const DocumentSource& source,
                                                                const PackageVisitor& visit) {
    const auto refuse = std::unexpected(PackageRefusal::NotAPackage);
    // A case record nests up to its own limit below the root object and the cases array.
    constexpr size_t kMaxDepth = kCaseDetailMaxDepth + 2;
    DocumentScanner in(source);
    PackageHeader header;
    RootScalars scalars;
    std::unordered_set<std::string> keys;  // decoded, so a key given twice under two spellings counts
    bool records_ok = true;
    std::string text;

    // One element of a list: its tree checked, then decoded and handed out while every record so
    // far decoded.
    auto element = [&](bool cases) -> bool {
        if (!in.take_value(text)) return false;
        // A list the visitor has no callback for is counted and its elements cut out, without
        // being parsed or decoded.
        const bool wanted = cases ? static_cast<bool>(visit.on_case) : static_cast<bool>(visit.on_media);
        ++(cases ? header.cases : header.media);
        if (!wanted) return true;
        auto v = util::json::parse_strict(text, kMaxDepth - 2);
        if (!v) return false;
        // Once a record has failed to decode, later ones are still checked as JSON but no longer
        // handed out. Reading goes on because the version, which decides the kind of refusal, may
        // stand further down.
        if (!records_ok) return true;
        if (cases) {
            auto c = CaseDetail::deserialize(*v);
            auto upload = upload_of(*v);
            if (c && upload) visit.on_case(std::move(*c), std::move(*upload));
            else records_ok = false;
        } else {
            auto m = read_media(*v);
            if (m) visit.on_media(std::move(*m));
            else records_ok = false;
        }
        return true;
    };
    // A list's elements, after its opening bracket.
    auto list = [&](bool cases) -> bool {
        in.skip_space();
        // The empty list is settled here, so that in the loop a `]` can follow an element but not
        // a comma.
        if (in.peek() == ']') {
            in.get();
            return true;
        }
        while (true) {
            in.skip_space();
            if (!element(cases)) return false;
            in.skip_space();
            const int c = in.get();
            if (c == ']') return true;
            if (c != ',') return false;
        }
    };
    auto root = [&]() -> bool {
        in.skip_space();
        if (in.get() != '{') return false;
        in.skip_space();
        if (in.peek() == '}') {
            in.get();
            return true;
        }
        while (true) {
            in.skip_space();
            if (in.peek() != '"' || !in.take_value(text)) return false;
            auto key = util::json::parse_strict(text);
            // A repeated key ends the reading, so there is at most one list of cases, one of media
            // and one value for each scalar.
            if (!key || key->kind != Kind::String || !keys.insert(key->s).second) return false;
            in.skip_space();
            if (in.get() != ':') return false;
            in.skip_space();
            if (key->s == "cases" || key->s == "media") {
                if (in.get() != '[' || !list(key->s == "cases")) return false;
            } else {
                if (!in.take_value(text)) return false;
                // One level more than a list element may have, as this value sits directly under
                // the root and not inside an array.
                auto value = util::json::parse_strict(text, kMaxDepth - 1);
                if (!value) return false;
                if (auto* slot = scalars.slot(key->s)) *slot = std::move(*value);
            }
            in.skip_space();
            const int c = in.get();
            if (c == '}') return true;
            if (c != ',') return false;
        }
    };
    if (!root()) return refuse;
    in.skip_space();
    if (in.peek() >= 0 || in.failed()) return refuse;  // text after the document, or a source that failed

    const Value* format = scalars.format ? &*scalars.format : nullptr;
    if (format == nullptr || format->kind != Kind::String || format->s != kPackageFormat) return refuse;
    if (!scalars.version) return refuse;
    auto v = util::json::as_uint(*scalars.version, UINT32_MAX);
    if (!v) return refuse;
    // Judged before `records_ok`: a newer package may hold records this code cannot decode, and
    // must be reported as too new, not as no package. Older version numbers pass.
    if (*v > kPackageVersion) return std::unexpected(PackageRefusal::TooNew);
    if (!records_ok) return refuse;
    header.format = format->s;
    header.version = static_cast<uint32_t>(*v);
    // An absent text is accepted and leaves the header's default; one that is present but
    // unreadable refuses the package.
    auto text_of = [](const std::optional<Value>& value, std::string& out) {
        if (!value) return true;
        auto t = record::read_text(*value);
        if (!t) return false;
        out = std::move(*t);
        return true;
    };
    if (!text_of(scalars.exported_at, header.exported_at) || !text_of(scalars.app_version, header.app_version)) return refuse;
    if (scalars.media_missing) {
        auto n = util::json::as_uint(*scalars.media_missing, UINT32_MAX);
        if (!n) return refuse;
        header.media_missing = static_cast<uint32_t>(*n);
    }
    return header;
}

// Runs the streaming reader over text already in memory. The records gather in a local package
// returned on success alone, so a refusal leaves nothing half read with the caller.
std::expected<Package, PackageRefusal> read_package(std::string_view text) {
    size_t at = 0;
    const DocumentSource source = [&](std::span<char> room) -> util::Result<size_t> {
        // Once the text is used up this is 0, which the scanner takes as the end.
        const size_t n = std::min(room.size(), text.size() - at);
        std::copy_n(text.data() + at, n, room.data());
        at += n;
        return n;
    };
    Package p;
    const PackageVisitor visit{[&](CaseDetail&& c, std::optional<sync::UploadState>&& upload) {
                                   // Must come before the move below, which may empty the id used
                                   // as the key. If two cases share an id, the first one's state
                                   // is kept.
                                   if (upload) p.uploads.emplace(c.client_uuid, std::move(*upload));
                                   p.cases.push_back(std::move(c));
                               },
                               [&](PackagedMedia&& m) { p.media.push_back(std::move(m)); }};
    auto header = read_package_stream(source, visit);
    if (!header) return std::unexpected(header.error());
    p.format = std::move(header->format);
    p.version = header->version;
    p.exported_at = std::move(header->exported_at);
    p.app_version = std::move(header->app_version);
    p.media_missing = header->media_missing;
    return p;
}

// Refuses names that could point outside the folder they are joined to, on Windows as well:
// absolute paths, backslashes, and colons as in "C:x". "a/b" passes; "a/../b", "a//b" and "a/" do
// not.
bool unsafe_entry_name(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return true;
    }
    size_t start = 0;
    // Equality is let in so that a trailing slash yields one last empty segment, which is refused.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view seg = name.substr(start, end - start);
        if (seg.empty() || seg == "." || seg == "..") return true;
        start = end + 1;
    }
    return false;
}

// Holds each media record to the case and capture that list its id, and stops at the first that
// does not fit. The map's views point into `p`, which outlives them.
util::Status check_package_ids(const Package& p) {
    // Media id -> (case, capture) as the package's cases list them.
    std::unordered_map<std::string, std::vector<std::pair<std::string_view, std::string_view>>> listed;
    for (const CaseDetail& c : p.cases) {
        for (const CaseCaptureDetail& cap : c.captures) {
            // One id may be listed in several places, so all its owners are kept and a record
            // needs to match one of them.
            for (const MediaRef& m : cap.media) listed[m.client_uuid].emplace_back(c.client_uuid, cap.client_uuid);
        }
    }
    for (const PackagedMedia& m : p.media) {
        auto it = listed.find(m.client_uuid);
        const bool owned =
            it != listed.end() && std::ranges::any_of(it->second, [&](const auto& owner) {
                // Both ids must match the same owner: the right case with another case's capture
                // does not count.
                return owner.first == m.case_client_uuid && owner.second == m.capture_client_uuid;
            });
        if (!owned) return util::fail("media {} belongs to no case of the package", m.client_uuid);
        if (unsafe_entry_name(m.file)) return util::fail("media {} names an unsafe entry", m.client_uuid);
    }
    return {};
}

}  // namespace cases::backup
