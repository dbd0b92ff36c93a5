#pragma once
// The main window's title: the program and its major version, then the open case (vehicle,
// problem, date added, distance) with a chip that says whether the canvas has been saved into
// it, or the draft notice when no case is open. Composed every frame from in-memory state only
// (the open case and its saved flag), so it costs no file or database read.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "app/cases/current_case.hpp"

namespace app {

// The resolved messages the title is made of, in the current language.
struct TitleTexts {
    std::string draft;         // "case-title-draft"
    std::string chip_saved;    // "case-chip-saved"
    std::string chip_unsaved;  // "case-chip-unsaved"
    std::string included_at;   // "case-included-at"
    std::string at;            // "rel-time-at"

    // The texts of the current language (isolation marks removed: the window manager draws
    // the title and has no use for them).
    [[nodiscard]] static TitleTexts current();
};

// Converts seconds since the Unix epoch into the local calendar time; the program passes the
// operating system's time zone (localtime_r), tests a fixed one.
using LocalTimeFn = std::function<std::tm(int64_t unix_seconds)>;
[[nodiscard]] std::tm system_local_time(int64_t unix_seconds);

// The version's major part: the text before its first ".", or all of it.
[[nodiscard]] std::string_view major_version(std::string_view version);

// A distance with "." between groups of three digits from the right: 1234 -> "1.234". A
// negative number keeps its sign in front of the grouped digits: -1234 -> "-1.234".
[[nodiscard]] std::string group_thousands(int32_t value);

// A problem text as the title shows it: when it has at least 16 bytes and more than 50
// characters, its first 50 characters without trailing white space, then "…".
[[nodiscard]] std::string shorten_problem(std::string_view text);

struct TitleInputs {
    std::string_view version;
    bool debug = false;                       // started with --debug
    const CurrentCase* open_case = nullptr;  // none: an unsaved draft
    bool drawing_dirty = false;
};

[[nodiscard]] std::string compose_window_title(const TitleInputs& in, const TitleTexts& texts,
                                               const LocalTimeFn& local_time = system_local_time);

}  // namespace app
