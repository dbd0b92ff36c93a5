#include "i18n/messages.hpp"

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "i18n/catalogue.hpp"
#include "i18n/fluent_parser.hpp"
#include "i18n/isolation_marks.hpp"
#include "i18n/language_identifier.hpp"
#include "util/fatal_error.hpp"
#include "util/utf8.hpp"

namespace i18n::messages {
namespace {

// The catalogues are part of the program and checked by its tests; a broken one is a
// build defect, not a condition to recover from.
std::unique_ptr<const Bundle> build_or_die(std::string_view tag) {
    auto bundle = build_bundle(tag);
    if (!bundle) util::fatal_error(bundle.error());
    return std::make_unique<const Bundle>(std::move(*bundle));
}

struct Current {
    explicit Current(std::unique_ptr<const Bundle> first) : bundle(std::move(first)) {}
    std::shared_mutex lock;
    std::unique_ptr<const Bundle> bundle;
};

// Created, with English, by whichever thread uses it first; later users wait for that.
Current& current() {
    static Current c(build_or_die("en"));
    return c;
}

}  // namespace

util::Result<Bundle> build_bundle(std::string_view tag) {
    std::string hyphenated(tag);
    for (char& c : hyphenated) {
        if (c == '_') c = '-';
    }
    Bundle bundle(parse_language_identifier(hyphenated).value_or("en"));

    std::optional<std::string_view> text = catalogue_text(tag);
    if (!text) text = catalogue_text("en");
    if (!text) return util::fail("English .ftl must exist");

    auto resource = fluent::parse_resource(util::utf8::decode_lossy(*text));
    if (!resource) return util::fail("Failed to parse FTL resource: {}", resource.error());
    if (auto added = bundle.add_resource(std::move(*resource)); !added) {
        return util::fail("Failed to add FTL resource: {}", added.error());
    }
    return bundle;
}

std::string tr(std::string_view id, const MessageArgs& args) {
    Current& c = current();
    std::shared_lock read(c.lock);
    if (auto text = c.bundle->format(id, args)) return std::move(*text);
    read.unlock();
    std::string missing = "???";
    missing += id;
    missing += "???";
    return missing;
}

std::string tr_display(std::string_view id, const MessageArgs& args) { return strip_isolation_marks(tr(id, args)); }

std::string tr_count(std::string_view id, std::uint32_t count) {
    return tr(id, MessageArgs{{"count", ArgValue(std::to_string(count))}});
}

void set_locale(std::string_view tag) {
    // Parsing takes a while; readers are held up only for the swap.
    std::unique_ptr<const Bundle> fresh = build_or_die(tag);
    Current& c = current();
    {
        std::unique_lock write(c.lock);
        c.bundle.swap(fresh);
    }
    // `fresh` now holds the old bundle, released outside the lock.
}

}  // namespace i18n::messages
