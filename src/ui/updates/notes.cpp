/*
 * Turns a manifest's releases and localised notes into plain data for the update windows, without
 * touching ImGui. The releases are filtered and sorted first; for each one the caller then picks a
 * text by locale, cuts it into items and builds a header from those items. The returned release
 * pointers point into the caller's vector, so it must outlive them and stay unchanged.
 */
#include "ui/updates/notes.hpp"

#include <algorithm>

#include "cases/text_trim.hpp"
#include "settings/store.hpp"
#include "updater/version_rules.hpp"
#include "util/app_version.hpp"
#include "util/semver.hpp"
#include "util/utf8.hpp"

namespace ui::update_view {

std::vector<const updater::Release*> newer_releases(const std::vector<updater::Release>& releases,
                                                    std::string_view running, bool beta_updates) {
    // A running version that does not parse counts as a default Version, so a list is still built.
    const util::semver::Version current = util::semver::parse(running).value_or(util::semver::Version{});
    std::vector<std::pair<util::semver::Version, const updater::Release*>> kept;
    for (const updater::Release& r : releases) {
        auto v = util::semver::parse(r.version);
        // Releases with an unparsable version are dropped here, so the sort below compares only
        // parsed ones.
        if (!v || !updater::is_newer_version(r.version, current, beta_updates)) continue;
        kept.emplace_back(std::move(*v), &r);
    }
    std::ranges::stable_sort(kept, [](const auto& a, const auto& b) { return util::semver::compare(a.first, b.first) > 0; });
    std::vector<const updater::Release*> out;
    out.reserve(kept.size());
    for (const auto& k : kept) out.push_back(k.second);
    return out;
}

std::vector<const updater::Release*> newer_releases(const std::vector<updater::Release>& releases) {
    const bool beta = settings::read([](const settings::Settings& s) { return s.beta_updates; });
    return newer_releases(releases, util::kAppVersion, beta);
}

bool has_multiple_new_releases(const std::vector<updater::Release>& releases) {
    return newer_releases(releases).size() >= 2;
}

std::optional<std::string> notes_text_for_locale(const std::map<std::string, std::string>& notes,
                                                 std::string_view language) {
    if (notes.empty()) return std::nullopt;
    // With "es" asked for and only "fr" and "de" present, these lookups all miss and the map's
    // smallest key, "de", is used.
    for (std::string_view key : {language, std::string_view("en"), std::string_view("pt_BR")}) {
        if (auto it = notes.find(std::string(key)); it != notes.end()) return it->second;
    }
    return notes.begin()->second;
}

std::vector<std::string> note_items(std::string_view text) {
    std::vector<std::string> items;
    size_t start = 0;
    // The <= allows an empty last piece: "a\n" gives "a", then a piece at the end of the text that
    // is skipped.
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view piece = cases::trim_white_space(text.substr(start, end - start));
        if (!piece.empty()) {
            if (piece.starts_with("- ") || piece.starts_with("* ")) {
                piece.remove_prefix(2);
            } else if (piece.starts_with("\u2022 ")) {
                // The bullet is three bytes in UTF-8, and its space makes four.
                piece.remove_prefix(4);
            }
            items.emplace_back(piece);
        }
        start = end + 1;
    }
    return items;
}

std::string release_header(const updater::Release& release, const std::vector<std::string>& items) {
    if (items.empty()) return release.version;
    std::string_view summary = items.front();
    std::string out = release.version + ": ";
    // A summary of 90 characters stays whole; one of 91 is cut to 90. The cut goes through a byte
    // offset so that no multi-byte character is split.
    if (util::utf8::char_count(summary) >= 91) {
        out += cases::trim_end_white_space(summary.substr(0, util::utf8::char_to_byte(summary, 90)));
        out += "\u2026";
    } else {
        out += summary;
    }
    return out;
}

}  // namespace ui::update_view
