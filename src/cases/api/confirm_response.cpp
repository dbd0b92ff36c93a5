/*
 * Reads two optional storage figures from a confirm reply and hands them to the settings. One bad
 * figure fails the whole reply, so a half-read pair is never stored.
 */
#include "cases/api/confirm_response.hpp"

#include "settings/store_operations.hpp"
#include "util/json.hpp"

namespace cases::api {
namespace {

// Takes the null pointer that find() gives for an absent member, so absent and null both mean not
// reported; a value of the wrong kind is an error instead.
util::Result<std::optional<uint64_t>> figure(const util::json::Value* v) {
    if (v == nullptr || v->is_null()) return std::optional<uint64_t>();
    return std::optional<uint64_t>(QRV_TRY(util::json::as_uint(*v, UINT64_MAX)));
}

}  // namespace

util::Result<ConfirmResponse> ConfirmResponse::from_reply(std::string_view body) {
    const util::json::Value doc = QRV_TRY(util::json::parse_strict(body));
    ConfirmResponse r;
    if (doc.kind == util::json::Kind::Array) {
        if (doc.items.size() != 2) return util::fail("expected 2 storage figures, got {}", doc.items.size());
        r.storage_used_bytes = QRV_TRY(figure(&doc.items[0]));
        r.storage_quota_bytes = QRV_TRY(figure(&doc.items[1]));
        return r;
    }
    if (doc.kind != util::json::Kind::Object) return util::fail("expected an object {}", doc.where());
    r.storage_used_bytes = QRV_TRY(figure(doc.find("storageUsedBytes")));
    r.storage_quota_bytes = QRV_TRY(figure(doc.find("storageQuotaBytes")));
    return r;
}

void record_storage_usage(std::string_view reply_body) {
    const auto reply = ConfirmResponse::from_reply(reply_body);
    // Dropped without an error, because the upload this reply belongs to has already succeeded.
    if (!reply) return;
    settings::save_storage_usage(reply->storage_used_bytes, reply->storage_quota_bytes);
}

}  // namespace cases::api
