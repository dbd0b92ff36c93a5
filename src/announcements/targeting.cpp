/*
 * Picks from a feed the one announcement that suits this program and user. select builds a
 * TargetContext from the settings and the given time, drops entries without an id or texts, then
 * applies targets_match and the acted and seen lists. What remains competes by priority, and the
 * winner is returned as a copy.
 */
#include "announcements/targeting.hpp"

#include <algorithm>

#include "settings/store.hpp"
#include "util/app_version.hpp"

#ifndef QRV_CLIENT_APP_ID
#define QRV_CLIENT_APP_ID "qrvl"
#endif

namespace announcements {
namespace {

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::string_view client_app_id() { return QRV_CLIENT_APP_ID; }

TargetContext target_context(util::UtcDateTime now, std::string locale) {
    TargetContext ctx;
    // The version constant always parses; 0.0.0 would stand in otherwise.
    ctx.running_version = util::semver::parse(util::kAppVersion).value_or(util::semver::Version{});
    ctx.now = now;
    ctx.locale = std::move(locale);
    return ctx;
}

std::optional<LocalizedCopy> pick_copy(const std::map<std::string, LocalizedCopy>& i18n, std::string_view language) {
    if (i18n.empty()) return std::nullopt;
    // For "de", a map with "en" and "es" gives "en". With only "es" and "fr" no key matches, and
    // the first in key order, "es", is returned below.
    for (std::string_view key : {language, std::string_view("en"), std::string_view("pt_BR")}) {
        if (auto it = i18n.find(std::string(key)); it != i18n.end()) return it->second;
    }
    return i18n.begin()->second;
}

// An absent filter lets everyone pass; the filters present must all agree.
bool targets_match(const Announcement& a, const TargetContext& ctx) {
    const Targets& t = a.targets;
    if (t.app && *t.app != "both" && *t.app != client_app_id()) return false;
    if (t.license && !contains(*t.license, ctx.audience)) return false;
    if (t.min_version) {
        // Both version bounds are inclusive: 2.0.0 passes a minimum of 2.0.0 and a maximum of
        // 2.0.0. A bound that does not parse sets no limit.
        if (auto min = util::semver::parse(*t.min_version); min && util::semver::compare(ctx.running_version, *min) < 0) {
            return false;
        }
    }
    if (t.max_version) {
        if (auto max = util::semver::parse(*t.max_version); max && util::semver::compare(ctx.running_version, *max) > 0) {
            return false;
        }
    }
    if (t.locale && !contains(*t.locale, ctx.locale)) return false;
    if (a.show_from && ctx.now < *a.show_from) return false;
    // The window includes its start but not its end: from 10:00 until 12:00, an announcement
    // qualifies at 10:00 and no longer at 12:00.
    if (a.show_until && !(ctx.now < *a.show_until)) return false;
    return true;
}

std::optional<Announcement> select(const std::vector<Announcement>& feed, util::UtcDateTime now) {
    // One copy serves the whole selection, so the language and both id lists come from the same
    // moment.
    const settings::Settings s = settings::get();
    const TargetContext ctx = target_context(now, s.locale);
    const Announcement* best = nullptr;
    for (const Announcement& a : feed) {
        if (a.id.empty()) continue;
        if (!pick_copy(a.i18n, ctx.locale)) continue;
        if (!targets_match(a, ctx)) continue;
        if (contains(s.acted_announcement_ids, a.id)) continue;
        // A critical announcement comes back although it was seen; only the acted list above stops
        // it.
        if (a.type != AnnouncementType::critical && contains(s.seen_announcement_ids, a.id)) continue;
        // Later ones win ties.
        if (best == nullptr || a.priority >= best->priority) best = &a;
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

}  // namespace announcements
