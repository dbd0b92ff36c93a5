/*
 * Chooses a button label and judges links. cta_link_allowed relies on https_host, which checks the
 * URL strictly and returns a lower-case host or nothing; it then compares that host with the
 * domain, so a URL that fails to parse ends as a refusal.
 */
#include "announcements/cta.hpp"

#include <algorithm>

namespace announcements {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Expects a character already lowered; upper case, brackets and bytes outside ASCII fail.
bool host_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

}  // namespace

std::string_view maker_domain() { return QRV_MAKER_DOMAIN; }

std::optional<std::string> pick_cta_label(const std::optional<Cta>& cta, std::string_view language) {
    if (!cta || cta->label_i18n.empty()) return std::nullopt;
    const auto& labels = cta->label_i18n;
    const std::string* chosen = nullptr;
    for (std::string_view key : {language, std::string_view("en"), std::string_view("pt_BR")}) {
        if (auto it = labels.find(std::string(key)); it != labels.end()) {
            chosen = &it->second;
            break;
        }
    }
    // A std::map is sorted, so this is the entry with the smallest key, the same on each call.
    if (chosen == nullptr) chosen = &labels.begin()->second;
    // An empty label is not skipped in favour of the next language.
    if (chosen->empty()) return std::nullopt;
    return *chosen;
}

std::optional<std::string> https_host(std::string_view url) {
    if (std::ranges::any_of(url, [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u <= 0x20 || u == 0x7f || c == '\\';
        })) {
        return std::nullopt;
    }
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string scheme(url.substr(0, colon));
    std::ranges::transform(scheme, scheme.begin(), lower);
    if (scheme != "https" || !url.substr(colon + 1).starts_with("//")) return std::nullopt;
    const std::string_view rest = url.substr(colon + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view host = authority;
    if (const size_t port_at = authority.find(':'); port_at != std::string_view::npos) {
        host = authority.substr(0, port_at);
        const std::string_view port = authority.substr(port_at + 1);
        // An empty port passes. The length test comes first, so that std::stoul sees at most 99999
        // and cannot overflow.
        if (port.size() > 5 || !std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; }) ||
            (!port.empty() && std::stoul(std::string(port)) > 65535)) {
            return std::nullopt;
        }
    }
    std::string out(host);
    std::ranges::transform(out, out.begin(), lower);
    if (out.empty() || !std::ranges::all_of(out, host_char) || out.front() == '.' || out.back() == '.' ||
        out.find("..") != std::string::npos) {
        return std::nullopt;
    }
    return out;
}

// The domain must be given in lower case, as the host is.
bool cta_link_allowed(std::string_view url, std::string_view domain) {
    const auto host = https_host(url);
    if (!host || domain.empty()) return false;
    if (*host == domain) return true;
    // The dot keeps out hosts that merely end in the same letters: for host ab.example and domain
    // b.example the index is 10 - 9 - 1 = 0, an "a".
    return host->size() > domain.size() && host->ends_with(domain) &&
           (*host)[host->size() - domain.size() - 1] == '.';
}

}  // namespace announcements
