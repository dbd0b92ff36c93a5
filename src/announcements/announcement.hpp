#pragma once
// The announcements of the signed feed as the maker writes them: texts per language, an
// optional call to action, an audience filter and a display window in time. Any member of the
// wrong type, a missing required one or a repeated one rejects the whole feed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/rfc3339.hpp"

namespace announcements {

// info: a bar across the top of the main window; promo and critical: a window of their own.
// A critical announcement comes back at every start until the user acts on it.
enum class AnnouncementType : uint8_t { info = 0, promo = 1, critical = 2 };

struct LocalizedCopy {
    std::string title;
    std::string body;
    friend bool operator==(const LocalizedCopy&, const LocalizedCopy&) = default;
};

struct Cta {
    std::map<std::string, std::string> label_i18n;  // by language tag
    std::string url;
    friend bool operator==(const Cta&, const Cta&) = default;
};

// The audience filter; an absent member does not restrict.
struct Targets {
    std::optional<std::string> app;
    std::optional<std::vector<std::string>> license;
    std::optional<std::string> min_version;
    std::optional<std::string> max_version;
    std::optional<std::vector<std::string>> locale;
    friend bool operator==(const Targets&, const Targets&) = default;
};

struct Announcement {
    std::string id;
    AnnouncementType type = AnnouncementType::info;
    std::map<std::string, LocalizedCopy> i18n;  // by language tag
    std::optional<Cta> cta;
    Targets targets;
    std::optional<util::UtcDateTime> show_from;
    std::optional<util::UtcDateTime> show_until;
    bool dismissible = true;
    int32_t priority = 0;
    friend bool operator==(const Announcement&, const Announcement&) = default;
};

// The feed payload {"announcements": [...]}; nothing when any rule is broken.
[[nodiscard]] std::optional<std::vector<Announcement>> read_feed(std::string_view payload);

}  // namespace announcements
