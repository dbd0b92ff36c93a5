#include "settings/settings_merge.hpp"

#include <string_view>

#include "settings/settings_fields.hpp"

namespace settings {

Settings merge_over_file(const Settings& mine, const Settings* base, const ReadRecord& file) {
    Settings merged = mine;
    detail::for_each_member([&](std::string_view key, auto member, const auto&) {
        const bool changed_here = base == nullptr || !(mine.*member == base->*member);
        if (!changed_here && file.names(key)) merged.*member = file.settings.*member;
    });
    return merged;
}

void bring_up_to(Settings& current, const Settings& snapshot, const Settings& saved) {
    detail::for_each_member([&](std::string_view, auto member, const auto&) {
        auto& field = current.*member;
        if (field == snapshot.*member && !(field == saved.*member)) field = saved.*member;
    });
}

}  // namespace settings
