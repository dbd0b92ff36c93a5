/*
 * Settles field by field whose value wins when a save meets a file another process may have
 * changed. The base record is the common ancestor: merge_over_file compares against it before the
 * write, and bring_up_to carries the result into the live record afterwards.
 */
#include "settings/settings_merge.hpp"

#include <algorithm>
#include <string_view>

#include "settings/settings_fields.hpp"

namespace settings {

namespace {

bool has(const FieldKeys& keys, std::string_view key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

}  // namespace

FieldKeys still_not_chosen(const Settings& mine, const HeldRecord* base) {
    FieldKeys out;
    if (base == nullptr) return out;
    detail::for_each_member([&](std::string_view key, auto member, const auto&) {
        if (has(base->not_chosen, key) && mine.*member == base->record.*member) out.push_back(key);
    });
    return out;
}

HeldRecord merge_over_file(const Settings& mine, const HeldRecord* base, const ReadRecord& file) {
    HeldRecord merged{mine, {}};
    const FieldKeys not_chosen = still_not_chosen(mine, base);
    detail::for_each_member([&](std::string_view key, auto member, const auto&) {
        // With base 1 and file 2, mine 1 yields 2 and mine 3 stays 3. Without a base, every field
        // counts as changed.
        const bool changed_here = base == nullptr || !(mine.*member == base->record.*member);
        if (!changed_here && file.names(key)) {
            merged.record.*member = file.settings.*member;
        } else if (has(not_chosen, key)) {
            merged.not_chosen.push_back(key);
        }
    });
    return merged;
}

void bring_up_to(Settings& current, const Settings& snapshot, const Settings& saved) {
    detail::for_each_member([&](std::string_view, auto member, const auto&) {
        auto& field = current.*member;
        // With snapshot 1 and saved 2, a current 1 becomes 2, while a current 3, set during the
        // save, stays.
        if (field == snapshot.*member && !(field == saved.*member)) field = saved.*member;
    });
}

}  // namespace settings
