#include "i18n/messages.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "i18n/catalogue.hpp"
#include "i18n/fluent_parser.hpp"
#include "i18n/language_identifier.hpp"

namespace i18n::messages {
namespace {

// The catalogues are part of the program and checked by its tests; a broken one is a
// build defect, not a condition to recover from.
[[noreturn]] void fatal(const std::string& text) {
    std::fprintf(stderr, "Quorvalen: %s\n", text.c_str());
    std::abort();
}

std::unique_ptr<const Bundle> build_or_die(std::string_view tag) {
    auto bundle = build_bundle(tag);
    if (!bundle) fatal(bundle.error());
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

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < bytes.size()) {
        const unsigned char b = byte(i);
        std::size_t len = 0;
        std::uint32_t min = 0;
        if (b < 0x80) len = 1;
        else if (b >= 0xC2 && b <= 0xDF) { len = 2; min = 0x80; }
        else if (b >= 0xE0 && b <= 0xEF) { len = 3; min = 0x800; }
        else if (b >= 0xF0 && b <= 0xF4) { len = 4; min = 0x10000; }
        bool ok = len != 0 && i + len <= bytes.size();
        std::uint32_t cp = len == 1 ? b : (b & (0x7F >> len));
        for (std::size_t k = 1; ok && k < len; ++k) {
            ok = (byte(i + k) & 0xC0) == 0x80;
            cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            out += "\uFFFD";
            i += 1;
        }
    }
    return out;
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

    auto resource = fluent::parse_resource(decode_utf8_lossy(*text));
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
