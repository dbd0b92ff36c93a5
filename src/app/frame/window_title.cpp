/*
 * Builds the window title from left to right as one string. The open case's parts are optional,
 * and each brings its own separator, so a missing part leaves no stray comma or dash.
 * compose_window_title gets the translated texts and the time conversion as arguments, which keeps
 * its result dependent on its inputs alone; TitleTexts::current and system_local_time supply the
 * real ones.
 */
#include "app/frame/window_title.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "cases/text_trim.hpp"
#include "i18n/messages.hpp"
#include "util/rfc3339.hpp"
#include "util/utf8.hpp"

namespace app {

namespace {

constexpr size_t kProblemMaxChars = 50;
// A character takes at least one byte, so a text under 16 bytes is far below 50 characters and
// needs no counting.
constexpr size_t kProblemMinBytesToShorten = 16;

std::string message(std::string_view id) { return i18n::messages::tr_display(id); }

// ", <Added on> 05/03/2025 <at> 14:07", or nothing when the timestamp does not parse.
std::string date_part(const std::string& created_at, const TitleTexts& texts, const LocalTimeFn& local_time) {
    const auto instant = util::parse_rfc3339(created_at);
    if (!instant) return {};
    const std::tm t = local_time(instant->seconds);
    // std::tm counts months from 0 and years from 1900: March 2025 is held as 2 and 125 and
    // printed as 03/2025.
    return fmt::format(", {} {:02}/{:02}/{:04} {} {:02}:{:02}", texts.included_at, t.tm_mday, t.tm_mon + 1,
                       t.tm_year + 1900, texts.at, t.tm_hour, t.tm_min);
}

}  // namespace

TitleTexts TitleTexts::current() {
    return TitleTexts{
        .draft = message("case-title-draft"),
        .chip_saved = message("case-chip-saved"),
        .chip_unsaved = message("case-chip-unsaved"),
        .included_at = message("case-included-at"),
        .at = message("rel-time-at"),
    };
}

std::tm system_local_time(int64_t unix_seconds) {
    const std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

// Without a "." find gives npos and substr returns the whole text. The result points into the
// caller's string and must not outlive it.
std::string_view major_version(std::string_view version) { return version.substr(0, version.find('.')); }

std::string group_thousands(int32_t value) {
    // The magnitude in 64 bits: -2147483648 has no 32-bit positive counterpart.
    const int64_t v = value;
    const std::string digits = std::to_string(v < 0 ? -v : v);
    std::string out = v < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A dot goes in where the digits left are a multiple of three, but not in front of the
        // first: "1234567" gets one at i = 1 (6 left) and i = 4 (3 left), giving "1.234.567".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

std::string shorten_problem(std::string_view text) {
    if (text.size() < kProblemMinBytesToShorten || util::utf8::char_count(text) <= kProblemMaxChars) {
        return std::string(text);
    }
    // The cut is made at a byte offset found by counting characters, so it does not split a
    // multi-byte one.
    const std::string_view head = text.substr(0, util::utf8::char_to_byte(text, kProblemMaxChars));
    return std::string(cases::trim_end_white_space(head)) + "\u2026";
}

std::string compose_window_title(const TitleInputs& in, const TitleTexts& texts, const LocalTimeFn& local_time) {
    std::string title = fmt::format("Quorvalen {}", major_version(in.version));
    if (in.debug) title += " (DEBUG)";
    title += " - ";
    // The draft title ends here and carries no saved or unsaved chip.
    if (in.open_case == nullptr) return title + texts.draft;

    const CurrentCase& c = *in.open_case;
    const std::string_view model = c.model ? cases::trim_white_space(*c.model) : std::string_view{};
    if (!model.empty()) {
        title += model;
        title += ' ';
    }
    title += c.plate;

    // The label is chosen before trimming: a label of blanks hides the symptom.
    const std::optional<std::string>& problem = c.problem_label ? c.problem_label : c.symptom;
    if (problem) {
        const std::string_view p = cases::trim_white_space(*problem);
        if (!p.empty()) title += " - " + shorten_problem(p);
    }
    if (c.created_at) title += date_part(*c.created_at, texts, local_time);
    if (c.km) {
        title += ", " + group_thousands(*c.km);
        title += c.distance_unit == settings::DistanceUnit::MI ? " mi" : " km";
    }
    title += " (";
    title += in.drawing_dirty ? texts.chip_unsaved : texts.chip_saved;
    title += ")";
    return title;
}

}  // namespace app
