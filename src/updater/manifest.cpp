/*
 * Turns a manifest payload into a Manifest in two steps: a strict JSON parse against a constexpr
 * shape, then a read of each field through a RecordReader. Fields are fetched by number, so the
 * order of the name tables, the indexes in the readers and the array form of the document hang
 * together. The first field that cannot be read ends the whole read with an error, which
 * read_manifest reduces to an empty optional.
 */
#include "updater/manifest.hpp"

#include "announcements/json_fields.hpp"
#include "announcements/signed_envelope.hpp"
#include "util/json.hpp"

namespace updater {
namespace {

namespace json = util::json;
namespace fields = announcements::fields;
using json::Shape;
using json::ShapeField;
using json::Value;

constexpr std::string_view kReleaseFields[] = {"version", "notes_i18n"};
constexpr ShapeField kReleaseShapeFields[] = {{"version", &json::kScalarShape}, {"notes_i18n", nullptr}};
constexpr Shape kReleaseShape = json::record_shape(kReleaseShapeFields);
constexpr Shape kReleaseList = json::list_shape(kReleaseShape);

// The position of a name is the index read_manifest_value passes to r.field: 0 is version, 7 is
// releases, 10 is revoked_key_ids. A name inserted in the middle shifts the later indexes, so a
// new one goes at the end, with its entry in kManifestShapeFields.
constexpr std::string_view kManifestFields[] = {"version", "min_supported", "mandatory", "url",      "sha256",
                                                "size",    "notes_i18n",    "releases",  "expires_at",
                                                "signature", "revoked_key_ids"};
constexpr ShapeField kManifestShapeFields[] = {
    {"version", &json::kScalarShape}, {"min_supported", &json::kScalarShape}, {"mandatory", &json::kScalarShape},
    {"url", &json::kScalarShape},     {"sha256", &json::kScalarShape},        {"size", &json::kScalarShape},
    {"notes_i18n", nullptr},          {"releases", &kReleaseList},            {"expires_at", &json::kScalarShape},
    {"signature", &json::kScalarShape}, {"revoked_key_ids", &json::kFlatShape}};
constexpr Shape kManifestShape = json::record_shape(kManifestShapeFields);

util::Result<Release> read_release(const Value& v) {
    auto r = QRV_TRY(json::RecordReader::open(v, kReleaseFields));
    Release out;
    out.version = QRV_TRY(fields::required_string(r.field(size_t{0})));
    out.notes_i18n = QRV_TRY(fields::string_map(r.field(size_t{1})));
    return out;
}

util::Result<Manifest> read_manifest_value(std::string_view payload) {
    auto v = QRV_TRY(json::parse_strict(payload, kManifestShape));
    auto r = QRV_TRY(json::RecordReader::open(v, kManifestFields));
    Manifest m;
    m.version = QRV_TRY(fields::required_string(r.field(size_t{0})));
    m.min_supported = QRV_TRY(fields::string_or_null(r.field(size_t{1})));
    m.mandatory = QRV_TRY(fields::bool_or(r.field(size_t{2}), false));
    m.url = QRV_TRY(fields::string_or_empty(r.field(size_t{3})));
    m.sha256 = QRV_TRY(fields::string_or_empty(r.field(size_t{4})));
    // Without this member size stays 0, which job_options takes as no stated size. The bound is
    // only the range of the type; the limit on program size is applied at download.
    if (const Value* size = r.field(size_t{5})) m.size = QRV_TRY(json::as_uint(*size, UINT64_MAX));
    m.notes_i18n = QRV_TRY(fields::string_map(r.field(size_t{6})));
    if (const Value* list = r.field(size_t{7})) {
        if (list->kind != json::Kind::Array) return util::fail("expected an array {}", list->where());
        // One unreadable release rejects the whole manifest, not just its own entry.
        for (const Value& item : list->items) m.releases.push_back(QRV_TRY(read_release(item)));
    }
    m.expires_at = QRV_TRY(fields::time_or_null(r.field(size_t{8})));
    m.signature = QRV_TRY(fields::string_or_empty(r.field(size_t{9})));
    // A manifest without the list revokes no key.
    m.revoked_key_ids = QRV_TRY(fields::string_list_or_null(r.field(size_t{10}))).value_or(std::vector<std::string>{});
    return m;
}

}  // namespace

std::optional<Manifest> read_manifest(std::string_view payload) {
    auto m = read_manifest_value(payload);
    if (!m) return std::nullopt;
    return std::move(*m);
}

// A bad signature and an unreadable payload both end as an empty optional, which is why
// run_update_check names both causes in one text.
std::optional<Manifest> parse_signed_manifest(std::string_view envelope, const announcements::DocumentKeys& keys) {
    return signed_envelope::accept(envelope, keys.key_a, keys.key_b, read_manifest);
}

}  // namespace updater
