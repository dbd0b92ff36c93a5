#include "ui/widgets/soft_wrap.hpp"

#include <algorithm>

namespace ui {
namespace {

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t next_char(std::string_view s, size_t at) {
    if (at >= s.size()) return s.size();
    ++at;
    while (at < s.size() && continuation_byte(s[at])) ++at;
    return at;
}

size_t previous_char(std::string_view s, size_t at) {
    if (at == 0) return 0;
    --at;
    while (at > 0 && continuation_byte(s[at])) --at;
    return at;
}

}  // namespace

SoftWrapped soft_wrap(std::string text, const RowFit& fit) {
    SoftWrapped w;
    const std::string_view all(text);
    size_t line_start = 0;
    while (line_start <= all.size()) {
        const size_t newline = all.find('\n', line_start);
        const size_t line_end = newline == std::string_view::npos ? all.size() : newline;
        size_t row = line_start;
        while (row < line_end) {
            size_t fits = fit(all.substr(row, line_end - row));
            if (fits == 0 || row + fits >= line_end) break;
            size_t at = row + fits;
            while (at < line_end && (all[at] == ' ' || all[at] == '\t')) ++at;
            if (at >= line_end) break;
            if (at == row) at = next_char(all, row);
            w.breaks.push_back(at);
            row = at;
        }
        if (newline == std::string_view::npos) break;
        line_start = newline + 1;
    }
    w.shown.reserve(all.size() + w.breaks.size());
    size_t from = 0;
    for (size_t at : w.breaks) {
        w.shown.append(all.substr(from, at - from));
        w.shown += '\n';
        from = at;
    }
    w.shown.append(all.substr(from));
    w.text = std::move(text);
    return w;
}

size_t shown_offset(const SoftWrapped& w, size_t at) {
    const auto before = std::upper_bound(w.breaks.begin(), w.breaks.end(), at) - w.breaks.begin();
    return at + static_cast<size_t>(before);
}

std::string text_after_edit(const SoftWrapped& before, std::string_view after, size_t& cursor, bool backward) {
    const std::string_view old = before.shown;
    const size_t shortest = std::min(old.size(), after.size());
    // The edited part ends at the cursor or after it (typed text ends there, deleted text
    // started there): the common end is taken first, and never reaches before the cursor, so
    // a line break typed beside an inserted one is told apart by where the cursor stands.
    const size_t suffix_limit = std::min(shortest, after.size() - std::min(cursor, after.size()));
    size_t suffix = 0;
    while (suffix < suffix_limit && old[old.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
    size_t prefix = 0;
    while (prefix < shortest - suffix && old[prefix] == after[prefix]) ++prefix;
    const size_t old_end = old.size() - suffix;  // the edited part: [prefix, old_end) of old,
    const size_t new_end = after.size() - suffix;  // [prefix, new_end) of after

    // The inserted breaks as offsets in `after`, those inside the edited part left out.
    std::vector<size_t> kept;
    bool removed_break = false;
    for (size_t j = 0; j < before.breaks.size(); ++j) {
        const size_t at = before.breaks[j] + j;
        if (at < prefix) {
            kept.push_back(at);
        } else if (at >= old_end) {
            kept.push_back(at - old_end + new_end);
        } else {
            removed_break = true;
        }
    }
    std::string text;
    text.reserve(after.size());
    size_t from = 0;
    size_t cursor_in_text = cursor;
    for (size_t at : kept) {
        text.append(after.substr(from, at - from));
        if (at < cursor) --cursor_in_text;
        from = at + 1;
    }
    text.append(after.substr(from));
    cursor = std::min(cursor_in_text, text.size());

    // Only an inserted break went: the key meant the character beside it.
    if (removed_break && new_end == prefix && old_end == prefix + 1 && text == before.text) {
        if (backward && cursor > 0) {
            const size_t start = previous_char(text, cursor);
            text.erase(start, cursor - start);
            cursor = start;
        } else if (!backward && cursor < text.size()) {
            text.erase(cursor, next_char(text, cursor) - cursor);
        }
    }
    return text;
}

}  // namespace ui
