/*
 * Passes text secrets through to the shared item functions, labelling stored ones "text/plain" and
 * handing results and errors back unchanged.
 */
#include "platform/linux/secret_service_items.hpp"
#include "platform/secret_store.hpp"

namespace platform {

util::Result<std::optional<std::string>> load_secret_text(std::string_view purpose) {
    return secret_items::load(purpose);
}

util::Status store_secret_text(std::string_view purpose, std::string_view label, std::string_view value) {
    return secret_items::store(purpose, label, value, "text/plain");
}

}  // namespace platform
