/*
 * Turns the feed's JSON text into announcements, all or nothing. The text is first parsed against
 * a nested shape built from the tables here, then each object is opened with its list of field
 * names and read member by member into its struct. QRV_TRY hands the first error up through the
 * readers, so one bad member discards the whole feed. Readers get a null pointer for an absent
 * member, and several supply the default themselves; read_feed, the public entry, drops the error
 * text.
 */
#include "announcements/announcement.hpp"

#include <limits>

#include "announcements/json_fields.hpp"
#include "util/json.hpp"

namespace announcements {
namespace {

namespace json = util::json;
using json::Shape;
using json::ShapeField;
using json::Value;

// The readers fetch members by position in these name lists: here 0 is label_i18n and 1 is url.
// Reordering a list without its reader would mix up the values, and a new member belongs in both
// the name list and the shape table.
constexpr std::string_view kCtaFields[] = {"label_i18n", "url"};
constexpr ShapeField kCtaShapeFields[] = {{"label_i18n", nullptr}, {"url", &json::kScalarShape}};
constexpr Shape kCtaShape = json::record_shape(kCtaShapeFields);

constexpr std::string_view kTargetFields[] = {"app", "license", "min_version", "max_version", "locale"};
constexpr ShapeField kTargetShapeFields[] = {{"app", &json::kScalarShape},
                                             {"license", &json::kFlatShape},
                                             {"min_version", &json::kScalarShape},
                                             {"max_version", &json::kScalarShape},
                                             {"locale", &json::kFlatShape}};
constexpr Shape kTargetShape = json::record_shape(kTargetShapeFields);

constexpr std::string_view kCopyFields[] = {"title", "body"};

// read_announcement uses these positions, from 0 for id to 8 for priority.
constexpr std::string_view kAnnouncementFields[] = {"id",        "type",       "i18n",        "cta",     "targets",
                                                    "show_from", "show_until", "dismissible", "priority"};
constexpr ShapeField kAnnouncementShapeFields[] = {
    {"id", &json::kScalarShape},        {"type", &json::kScalarShape},       {"i18n", nullptr},
    {"cta", &kCtaShape},                {"targets", &kTargetShape},          {"show_from", &json::kScalarShape},
    {"show_until", &json::kScalarShape}, {"dismissible", &json::kScalarShape}, {"priority", &json::kScalarShape}};
constexpr Shape kAnnouncementShape = json::record_shape(kAnnouncementShapeFields);
constexpr Shape kAnnouncementList = json::list_shape(kAnnouncementShape);

constexpr std::string_view kFeedFields[] = {"announcements"};
constexpr ShapeField kFeedShapeFields[] = {{"announcements", &kAnnouncementList}};
constexpr Shape kFeedShape = json::record_shape(kFeedShapeFields);

// An absent type means info, but an unknown one is an error, so a single unknown type refuses the
// whole feed.
util::Result<AnnouncementType> read_type(const Value* v) {
    if (v == nullptr) return AnnouncementType::info;
    const std::string s = QRV_TRY(json::as_string(*v));
    if (s == "info") return AnnouncementType::info;
    if (s == "promo") return AnnouncementType::promo;
    if (s == "critical") return AnnouncementType::critical;
    return util::fail("unknown announcement type {}", v->where());
}

util::Result<LocalizedCopy> read_copy(const Value& v) {
    auto r = QRV_TRY(json::RecordReader::open(v, kCopyFields));
    LocalizedCopy c;
    c.title = QRV_TRY(fields::string_or_empty(r.field(size_t{0})));
    c.body = QRV_TRY(fields::string_or_empty(r.field(size_t{1})));
    return c;
}

util::Result<std::map<std::string, LocalizedCopy>> read_i18n(const Value* v) {
    std::map<std::string, LocalizedCopy> out;
    if (v == nullptr) return out;
    // The keys are language tags, not a fixed set, hence a plain walk over the members instead of
    // a RecordReader.
    if (v->kind != json::Kind::Object) return util::fail("expected an object {}", v->where());
    for (const auto& [key, value] : v->members) out.emplace(key, QRV_TRY(read_copy(value)));
    return out;
}

util::Result<std::optional<Cta>> read_cta(const Value* v) {
    // Absent and null both mean no call to action; an object that is present must have its url.
    if (v == nullptr || v->is_null()) return std::optional<Cta>();
    auto r = QRV_TRY(json::RecordReader::open(*v, kCtaFields));
    Cta c;
    c.label_i18n = QRV_TRY(fields::string_map(r.field(size_t{0})));
    c.url = QRV_TRY(fields::required_string(r.field(size_t{1})));
    return c;
}

util::Result<Targets> read_targets(const Value* v) {
    Targets t;
    // Only an absent member gives the default, which restricts nobody; unlike in read_cta, null
    // goes on to RecordReader::open.
    if (v == nullptr) return t;
    auto r = QRV_TRY(json::RecordReader::open(*v, kTargetFields));
    t.app = QRV_TRY(fields::string_or_null(r.field(size_t{0})));
    t.license = QRV_TRY(fields::string_list_or_null(r.field(size_t{1})));
    t.min_version = QRV_TRY(fields::string_or_null(r.field(size_t{2})));
    t.max_version = QRV_TRY(fields::string_or_null(r.field(size_t{3})));
    t.locale = QRV_TRY(fields::string_list_or_null(r.field(size_t{4})));
    return t;
}

util::Result<Announcement> read_announcement(const Value& v) {
    auto r = QRV_TRY(json::RecordReader::open(v, kAnnouncementFields));
    Announcement a;
    a.id = QRV_TRY(fields::required_string(r.field(size_t{0})));
    a.type = QRV_TRY(read_type(r.field(size_t{1})));
    a.i18n = QRV_TRY(read_i18n(r.field(size_t{2})));
    a.cta = QRV_TRY(read_cta(r.field(size_t{3})));
    a.targets = QRV_TRY(read_targets(r.field(size_t{4})));
    a.show_from = QRV_TRY(fields::time_or_null(r.field(size_t{5})));
    a.show_until = QRV_TRY(fields::time_or_null(r.field(size_t{6})));
    a.dismissible = QRV_TRY(fields::bool_or(r.field(size_t{7}), true));
    if (const Value* p = r.field(size_t{8})) {
        // The bounds are those of int32_t, so the cast cannot change the value; without the member
        // priority stays 0.
        a.priority = static_cast<int32_t>(QRV_TRY(
            json::as_int(*p, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
    }
    return a;
}

util::Result<std::vector<Announcement>> read_feed_value(std::string_view payload) {
    auto v = QRV_TRY(json::parse_strict(payload, kFeedShape));
    auto r = QRV_TRY(json::RecordReader::open(v, kFeedFields));
    std::vector<Announcement> out;
    const Value* list = r.field(size_t{0});
    // An object without the list is a valid, empty feed; a null list is not an array and fails
    // below.
    if (list == nullptr) return out;
    if (list->kind != json::Kind::Array) return util::fail("expected an array {}", list->where());
    out.reserve(list->items.size());
    for (const Value& item : list->items) out.push_back(QRV_TRY(read_announcement(item)));
    return out;
}

}  // namespace

// An empty vector is a good feed with nothing in it, while nullopt means a broken one, so callers
// can tell the two apart.
std::optional<std::vector<Announcement>> read_feed(std::string_view payload) {
    auto feed = read_feed_value(payload);
    if (!feed) return std::nullopt;
    return std::move(*feed);
}

}  // namespace announcements
