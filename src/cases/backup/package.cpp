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

// Inserts line breaks and indentation into a compact JSON text written by this program.
std::string pretty(std::string_view compact) {
    std::string out;
    out.reserve(compact.size() + compact.size() / 2);
    size_t depth = 0;
    auto newline = [&] {
        out.push_back('\n');
        out.append(depth * 2, ' ');
    };
    for (size_t i = 0; i < compact.size(); ++i) {
        const char c = compact[i];
        switch (c) {
            case '"': {
                const size_t start = i++;
                while (i < compact.size() && compact[i] != '"') i += compact[i] == '\\' ? 2 : 1;
                out.append(compact.substr(start, i - start + 1));
                break;
            }
            case '{':
            case '[':
                if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
                    out.push_back(c);
                    out.push_back(compact[++i]);
                    break;
                }
                out.push_back(c);
                ++depth;
                newline();
                break;
            case '}':
            case ']':
                --depth;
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
    return out;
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

// The root's members other than `format` and `version`.
util::Result<void> read_rest(const Value& root, Package& p) {
    if (const Value* v = root.find("exportedAt")) p.exported_at = QRV_TRY(record::read_text(*v));
    if (const Value* v = root.find("appVersion")) p.app_version = QRV_TRY(record::read_text(*v));
    p.cases = QRV_TRY(record::read_list<CaseDetail>(root.find("cases"), CaseDetail::deserialize));
    p.media = QRV_TRY(record::read_list<PackagedMedia>(root.find("media"), read_media));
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

bool package_case_order(const CaseDetail& a, const CaseDetail& b) {
    const std::string fa = package_folder_name(a.plate);
    const std::string fb = package_folder_name(b.plate);
    if (fa != fb) return fa < fb;
    if (a.created_at != b.created_at) {
        if (!a.created_at) return true;
        if (!b.created_at) return false;
        return *a.created_at < *b.created_at;
    }
    return a.client_uuid < b.client_uuid;
}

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

std::string write_package(const Package& p) {
    std::string out;
    out.push_back('{');
    key(out, "format", true);
    util::json::write_string(out, p.format);
    key(out, "version");
    out += std::to_string(p.version);
    key(out, "exportedAt");
    util::json::write_string(out, p.exported_at);
    key(out, "appVersion");
    util::json::write_string(out, p.app_version);
    key(out, "cases");
    out.push_back('[');
    for (size_t i = 0; i < p.cases.size(); ++i) {
        if (i != 0) out.push_back(',');
        out += p.cases[i].to_json();
    }
    out.push_back(']');
    key(out, "media");
    out.push_back('[');
    for (size_t i = 0; i < p.media.size(); ++i) {
        if (i != 0) out.push_back(',');
        write_media(out, p.media[i]);
    }
    out.push_back(']');
    key(out, "mediaMissing");
    out += std::to_string(p.media_missing);
    out.push_back('}');
    return pretty(out);
}

std::expected<Package, PackageRefusal> read_package(std::string_view text) {
    const auto refuse = std::unexpected(PackageRefusal::NotAPackage);
    // A case record nests up to its own limit below the root object and the cases array.
    auto root = util::json::parse_strict(text, kCaseDetailMaxDepth + 2);
    if (!root || root->kind != Kind::Object) return refuse;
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
    if (!read_rest(*root, p)) return refuse;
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
