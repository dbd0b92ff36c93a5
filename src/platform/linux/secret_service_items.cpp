/*
 * Loads and stores secrets through libsecret's blocking calls, finding an item by a single
 * "purpose" attribute. Both load and store connect through service(), build their lookup table
 * with attributes(), and report a locked keyring as an error before they touch a secret. load
 * takes the first match of a search; store writes to the default collection. Library objects are
 * held in the unique_ptr aliases, so an early return releases what was acquired so far.
 */
#include "platform/linux/secret_service_items.hpp"

#include <memory>

#include <libsecret/secret.h>

namespace platform::secret_items {
namespace {

const SecretSchema* schema() {
    // With SECRET_SCHEMA_NONE the schema name takes part in matching, so another schema's item
    // with the same "purpose" is not found; changing the name would orphan stored items. The
    // nullptr entry ends the attribute list.
    static const SecretSchema s = {
        "org.quorvalen.CaseVault",
        SECRET_SCHEMA_NONE,
        {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

struct GErrorFree { void operator()(GError* e) const { g_error_free(e); } };
struct GObjectUnref { void operator()(gpointer o) const { g_object_unref(o); } };
struct GHashUnref { void operator()(GHashTable* h) const { g_hash_table_unref(h); } };
// Drops a reference on each element as well as freeing the nodes, so an item taken from the list
// is only borrowed.
struct GListFree { void operator()(GList* l) const { g_list_free_full(l, g_object_unref); } };
struct SecretValueUnref { void operator()(SecretValue* v) const { secret_value_unref(v); } };

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;
using HashPtr = std::unique_ptr<GHashTable, GHashUnref>;
using ListPtr = std::unique_ptr<GList, GListFree>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Formats the message into the result, so the error need only live until this returns.
std::unexpected<std::string> failure(std::string_view what, const GError* e) {
    if (e != nullptr) return util::fail("{}: {}", what, e->message);
    return util::fail("{}", what);
}

// The table has no destroy functions and borrows the characters of `purpose`, so that string must
// outlive it; callers declare the string first.
HashPtr attributes(const std::string& purpose) {
    GHashTable* h = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(h, const_cast<char*>("purpose"), const_cast<char*>(purpose.c_str()));
    return HashPtr(h);
}

util::Result<ServicePtr> service() {
    GError* e = nullptr;
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &e);
    ErrorPtr err(e);
    if (s == nullptr) return failure("secret service", e);
    return ServicePtr(s);
}

}  // namespace

util::Result<std::optional<std::string>> load(std::string_view purpose_in) {
    const std::string purpose(purpose_in);
    auto svc = QRV_TRY(service());
    auto attrs = attributes(purpose);
    GError* e = nullptr;
    ListPtr items(secret_service_search_sync(svc.get(), schema(), attrs.get(), SECRET_SEARCH_ALL, nullptr, &e));
    ErrorPtr err(e);
    // A null list is also what an empty search returns, so the error pointer decides between
    // failure and "no such item".
    if (e != nullptr) return failure("secret service search", e);
    if (!items) return std::nullopt;
    auto* item = static_cast<SecretItem*>(items->data);
    // The search asks neither to unlock nor to load secrets, so locked items can turn up here and
    // the secret needs its own load call below.
    if (secret_item_get_locked(item)) return failure("keyring is locked", nullptr);
    GError* le = nullptr;
    if (!secret_item_load_secret_sync(item, nullptr, &le)) {
        ErrorPtr lerr(le);
        return failure("secret service load", le);
    }
    ValuePtr value(secret_item_get_secret(item));
    if (!value) return failure("secret service returned no value", nullptr);
    gsize len = 0;
    const gchar* data = secret_value_get(value.get(), &len);
    // The explicit length keeps zero bytes inside the secret.
    return std::string(data, len);
}

util::Status store(std::string_view purpose_in, std::string_view label_in, std::string_view bytes,
                   const char* content_type) {
    const std::string purpose(purpose_in);
    const std::string label(label_in);
    auto svc = QRV_TRY(service());
    // Storing into a locked collection would prompt; refuse instead.
    GError* ce = nullptr;
    CollectionPtr coll(secret_collection_for_alias_sync(svc.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                                        nullptr, &ce));
    ErrorPtr cerr(ce);
    // With no default collection assigned, the lookup returns null without an error, and the
    // message is then just "no default keyring".
    if (!coll) return failure("no default keyring", ce);
    if (secret_collection_get_locked(coll.get())) return failure("keyring is locked", nullptr);
    ValuePtr value(secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), content_type));
    auto attrs = attributes(purpose);
    GError* e = nullptr;
    const gboolean ok = secret_service_store_sync(svc.get(), schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                                  label.c_str(), value.get(), nullptr, &e);
    ErrorPtr err(e);
    if (!ok) return failure("secret service store", e);
    return {};
}

}  // namespace platform::secret_items
