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
    int64_t year;
    unsigned month;
    unsigned day;
};

Civil civil_from_days(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(int64_t y, unsigned m) {
    static constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

void key(std::string& out, std::string_view k, bool first = false) {
    if (!first) out.push_back(',');
    out.push_back('"');
    out += k;
    out += "\":";
}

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

util::Result<std::string> req_text(const Value& obj, std::string_view k) {
    const Value* v = obj.find(k);
    if (v == nullptr) return util::fail("missing field `{}`", k);
    return record::read_text(*v);
}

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

// Where a value of a document already checked as JSON ends: after its closing quote or bracket,
// or before the character that ends a number or literal.
size_t value_end(std::string_view t, size_t i) {
    if (t[i] == '"') {
        for (++i; t[i] != '"'; ++i) i += t[i] == '\\' ? 1 : 0;
        return i + 1;
    }
    if (t[i] == '{' || t[i] == '[') {
        size_t depth = 0;
        for (; i < t.size(); ++i) {
            const char c = t[i];
            if (c == '"') {
                i = value_end(t, i) - 1;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return i + 1;
            }
        }
        return t.size();
    }
    while (i < t.size() && std::string_view(",]} \t\r\n").find(t[i]) == std::string_view::npos) ++i;
    return i;
}

size_t skip_space(std::string_view t, size_t i) {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n')) ++i;
    return i;
}

// The texts of the members (key token, value) or elements (empty key) of the object or array
// that starts at `i` of a document already checked as JSON.
std::vector<std::pair<std::string_view, std::string_view>> children(std::string_view t, size_t i) {
    std::vector<std::pair<std::string_view, std::string_view>> out;
    const bool object = t[i] == '{';
    i = skip_space(t, i + 1);
    while (i < t.size() && t[i] != '}' && t[i] != ']') {
        std::string_view key;
        if (object) {
            const size_t key_end = value_end(t, i);
            key = t.substr(i, key_end - i);
            i = skip_space(t, skip_space(t, key_end) + 1);  // past the colon
        }
        const size_t end = value_end(t, i);
        out.emplace_back(key, t.substr(i, end - i));
        i = skip_space(t, end);
        if (i < t.size() && t[i] == ',') i = skip_space(t, i + 1);
    }
    return out;
}

// Reads each element of a list given as text, one element's tree at a time.
template <typename T, typename ReadOne>
util::Result<std::vector<T>> read_elements(std::string_view list, size_t max_depth, ReadOne read_one) {
    std::vector<T> out;
    for (const auto& [unused, element] : children(list, 0)) {
        const Value v = QRV_TRY(util::json::parse_strict(element, max_depth));
        out.push_back(QRV_TRY(read_one(v)));
    }
    return out;
}

// The texts of the two lists of a document, empty when absent.
struct ListTexts {
    std::string_view cases;
    std::string_view media;
};

// What the tree of the whole document would have refused beyond its scalars: a root key given
// twice (under any spelling) and, inside a member this reader does not know, a repeated key or a
// bad nesting. The lists' texts, checked to be arrays.
util::Result<ListTexts> check_members(std::string_view text, const Value& root, size_t max_depth) {
    ListTexts lists;
    std::unordered_set<std::string> keys;
    for (const auto& [key_token, value] : children(text, skip_space(text, 0))) {
        const Value key = QRV_TRY(util::json::parse_strict(key_token));
        if (!keys.insert(key.s).second) return util::fail("duplicate key `{}`", key.s);
        const Value* kept = root.find(key.s);
        if (key.s == "cases" || key.s == "media") {
            if (kept == nullptr || kept->kind != Kind::Array) return util::fail("`{}` is not a sequence", key.s);
            (key.s == "cases" ? lists.cases : lists.media) = value;
        } else if (kept == nullptr) {
            QRV_TRY(util::json::parse_strict(value, max_depth - 1));
        }
    }
    return lists;
}

// The root's members other than `format` and `version`: the scalars from `root`, the two lists
// element by element from their texts, so no tree of the whole document is ever built.
util::Result<void> read_rest(const Value& root, const ListTexts& lists, size_t max_depth, Package& p) {
    if (const Value* v = root.find("exportedAt")) p.exported_at = QRV_TRY(record::read_text(*v));
    if (const Value* v = root.find("appVersion")) p.app_version = QRV_TRY(record::read_text(*v));
    if (!lists.cases.empty()) p.cases = QRV_TRY(read_elements<CaseDetail>(lists.cases, max_depth - 2, CaseDetail::deserialize));
    if (!lists.media.empty()) p.media = QRV_TRY(read_elements<PackagedMedia>(lists.media, max_depth - 2, read_media));
    if (const Value* v = root.find("mediaMissing")) {
        p.media_missing = static_cast<uint32_t>(QRV_TRY(util::json::as_uint(*v, UINT32_MAX)));
    }
    return {};
}

}  // namespace

std::string package_folder_name(const std::optional<std::string>& plate) {
    std::string n = normalize_plate(plate.value_or(""));
    if (n.size() > 16) n.resize(16);
    if (n.empty()) return "no-plate";
    const bool device3 = n == "CON" || n == "PRN" || n == "AUX" || n == "NUL";
    const bool device4 = n.size() == 4 && (n.starts_with("COM") || n.starts_with("LPT")) && n[3] >= '1' && n[3] <= '9';
    if (device3 || device4) return n + "-";
    return n;
}

CaseOrderKey CaseOrderKey::of(const CaseDetail& c) { return {package_folder_name(c.plate), c.created_at, c.client_uuid}; }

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

DosTime zip_entry_time(const std::optional<std::string>& text, int64_t now) {
    int64_t secs = now;
    if (text) {
        if (auto t = util::parse_rfc3339(*text)) secs = t->seconds;
    }
    const int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    const auto sod = static_cast<unsigned>(secs - days * 86400);
    Civil c = civil_from_days(days);
    c.year = std::clamp<int64_t>(c.year, 1980, 2107);
    if (c.day > days_in_month(c.year, c.month)) return DosTime{static_cast<uint16_t>((1 << 5) | 1), 0};
    DosTime d;
    d.date = static_cast<uint16_t>(((c.year - 1980) << 9) | (c.month << 5) | c.day);
    d.time = static_cast<uint16_t>(((sod / 3600) << 11) | (((sod / 60) % 60) << 5) | ((sod % 60) / 2));
    return d;
}

std::string media_file_name(uint32_t sequence, const std::optional<std::string>& created_at,
                             std::string_view content_type) {
    const std::string_view ext = media_extension(content_type);
    if (created_at && created_at->size() >= 10) {
        const std::string& s = *created_at;
        const bool boundary = s.size() == 10 || (static_cast<unsigned char>(s[10]) & 0xC0) != 0x80;
        bool date = boundary && s[4] == '-' && s[7] == '-';
        for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) date = date && is_digit(s[i]);
        if (date) return fmt::format("{:03}-{}.{}", sequence, s.substr(0, 10), ext);
    }
    return fmt::format("{:03}.{}", sequence, ext);
}

std::string exported_at_text(int64_t unix_nanoseconds) {
    util::UtcDateTime t;
    t.seconds = unix_nanoseconds / 1'000'000'000;
    int64_t ns = unix_nanoseconds % 1'000'000'000;
    if (ns < 0) {
        ns += 1'000'000'000;
        --t.seconds;
    }
    t.nanoseconds = static_cast<uint32_t>(ns);
    std::string s = util::format_rfc3339(t);
    if (!s.empty() && s.back() == 'Z') s.pop_back();
    return s + "+00:00";
}

void DocumentWriter::feed(std::string& out, std::string_view compact) {
    auto newline = [&] {
        out.push_back('\n');
        out.append(depth_ * 2, ' ');
    };
    for (const char c : compact) {
        if (in_string_) {
            out.push_back(c);
            if (escape_) escape_ = false;
            else if (c == '\\') escape_ = true;
            else if (c == '"') in_string_ = false;
            continue;
        }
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

void DocumentWriter::add_case(std::string& out, const CaseDetail& c) {
    if (!first_) feed(out, ",");
    first_ = false;
    feed(out, c.to_json());
}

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

void DocumentWriter::tail(std::string& out, uint32_t media_missing) {
    compact_ = "]";
    key(compact_, "mediaMissing");
    compact_ += std::to_string(media_missing);
    compact_.push_back('}');
    feed(out, compact_);
}

std::string write_package(const Package& p) {
    std::string out;
    DocumentWriter w;
    w.head(out, p);
    for (const CaseDetail& c : p.cases) w.add_case(out, c);
    w.start_media(out);
    for (const PackagedMedia& m : p.media) w.add_media(out, m);
    w.tail(out, p.media_missing);
    return out;
}

std::expected<Package, PackageRefusal> read_package(std::string_view text) {
    const auto refuse = std::unexpected(PackageRefusal::NotAPackage);
    // A case record nests up to its own limit below the root object and the cases array.
    constexpr size_t kMaxDepth = kCaseDetailMaxDepth + 2;
    // The whole text is checked here, but only the root's scalars are kept: the two lists are kept
    // empty and read afterwards element by element.
    static constexpr util::json::ShapeField kRootFields[] = {
        {"format", &util::json::kScalarShape},     {"version", &util::json::kScalarShape},
        {"exportedAt", &util::json::kScalarShape}, {"appVersion", &util::json::kScalarShape},
        {"mediaMissing", &util::json::kScalarShape}, {"cases", &util::json::kScalarShape},
        {"media", &util::json::kScalarShape}};
    static constexpr util::json::Shape kRoot = util::json::record_shape(kRootFields);
    auto root = util::json::parse_strict(text, kRoot, kMaxDepth);
    if (!root || root->kind != Kind::Object) return refuse;
    const auto lists = check_members(text, *root, kMaxDepth);
    if (!lists) return refuse;
    const Value* format = root->find("format");
    if (format == nullptr || format->kind != Kind::String || format->s != kPackageFormat) return refuse;
    const Value* version = root->find("version");
    if (version == nullptr) return refuse;
    auto v = util::json::as_uint(*version, UINT32_MAX);
    if (!v) return refuse;
    if (*v > kPackageVersion) return std::unexpected(PackageRefusal::TooNew);
    Package p;
    p.format = format->s;
    p.version = static_cast<uint32_t>(*v);
    if (!read_rest(*root, *lists, kMaxDepth, p)) return refuse;
    return p;
}

bool unsafe_entry_name(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return true;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view seg = name.substr(start, end - start);
        if (seg.empty() || seg == "." || seg == "..") return true;
        start = end + 1;
    }
    return false;
}

util::Status check_package_ids(const Package& p) {
    // Media id -> (case, capture) as the package's cases list them.
    std::unordered_map<std::string, std::vector<std::pair<std::string_view, std::string_view>>> listed;
    for (const CaseDetail& c : p.cases) {
        for (const CaseCaptureDetail& cap : c.captures) {
            for (const MediaRef& m : cap.media) listed[m.client_uuid].emplace_back(c.client_uuid, cap.client_uuid);
        }
    }
    for (const PackagedMedia& m : p.media) {
        auto it = listed.find(m.client_uuid);
        const bool owned =
            it != listed.end() && std::ranges::any_of(it->second, [&](const auto& owner) {
                return owner.first == m.case_client_uuid && owner.second == m.capture_client_uuid;
            });
        if (!owned) return util::fail("media {} belongs to no case of the package", m.client_uuid);
        if (unsafe_entry_name(m.file)) return util::fail("media {} names an unsafe entry", m.client_uuid);
    }
    return {};
}

}  // namespace cases::backup
