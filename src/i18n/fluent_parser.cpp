/*
 * Parses a subset of Fluent syntax: comments and messages whose values are text with variable
 * placeables. The source is cut into numbered lines, the lines of a message are joined into one
 * value, and parse_pattern splits that value into elements. The first error ends the parse with
 * its line number and no resource is returned. Repeated ids are not detected here.
 */
#include "i18n/fluent_parser.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace i18n::fluent {
namespace {

struct Line {
    std::string_view text;  // without its line end
    std::size_t number;     // 1-based
};

// The lines are views into `source`, which must outlive them. A final line break does not produce
// an extra empty line, and one carriage return before a line break is dropped.
std::vector<Line> split_lines(std::string_view source) {
    std::vector<Line> lines;
    std::size_t start = 0;
    std::size_t number = 1;
    while (start < source.size()) {
        std::size_t end = source.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = source.size();
        std::string_view text = source.substr(start, end - start);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        lines.push_back({text, number++});
        if (last) break;
        start = end + 1;
    }
    return lines;
}

// True for an empty line too. A tab is not a space here, so a line holding just a tab is not
// blank.
bool is_blank(std::string_view s) {
    return s.find_first_not_of(' ') == std::string_view::npos;
}

std::size_t indent_of(std::string_view s) {
    const std::size_t n = s.find_first_not_of(' ');
    return n == std::string_view::npos ? s.size() : n;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the identifier at the start of `s` ([a-zA-Z][a-zA-Z0-9_-]*), 0 when none.
std::size_t identifier_length(std::string_view s) {
    if (s.empty() || !is_alpha(s[0])) return 0;
    std::size_t n = 1;
    while (n < s.size() && (is_alpha(s[n]) || is_digit(s[n]) || s[n] == '_' || s[n] == '-')) ++n;
    return n;
}

std::size_t skip_spaces(std::string_view s, std::size_t i) {
    while (i < s.size() && s[i] == ' ') ++i;
    return i;
}

// Splits a joined value into text and `{ $name }` elements.
util::Result<Pattern> parse_pattern(std::string_view value, std::size_t line_number) {
    Pattern pattern;
    std::string text;
    std::size_t line = line_number;
    auto flush_text = [&] {
        if (!text.empty()) pattern.elements.emplace_back(TextElement{std::move(text)});
        // A moved-from string has unspecified contents, so it is cleared before more text is
        // collected.
        text.clear();
    };
    std::size_t i = 0;
    while (i < value.size()) {
        const char c = value[i];
        if (c == '}') return util::fail("line {}: '}}' without an opening '{{'", line);
        if (c != '{') {
            // The joined value has one line break per source line, so counting them keeps error
            // messages on the right line.
            if (c == '\n') ++line;
            text.push_back(c);
            ++i;
            continue;
        }
        // Just spaces are skipped inside the braces, so a placeable broken across two lines is
        // refused.
        std::size_t j = skip_spaces(value, i + 1);
        if (j >= value.size() || value[j] != '$') {
            return util::fail("line {}: only {{ $variable }} placeables are supported", line);
        }
        const std::size_t name_length = identifier_length(value.substr(j + 1));
        if (name_length == 0) return util::fail("line {}: expected a variable name after '$'", line);
        std::string name(value.substr(j + 1, name_length));
        j = skip_spaces(value, j + 1 + name_length);
        if (j >= value.size() || value[j] != '}') {
            return util::fail("line {}: expected '}}' to close the placeable of ${}", line, name);
        }
        // The text before the placeable must go in first to keep the elements in order; nothing is
        // added when two placeables touch.
        flush_text();
        pattern.elements.emplace_back(VariableElement{std::move(name)});
        i = j + 1;
    }
    flush_text();
    return pattern;
}

// Expects a line that starts with '#'. A bare "#" passes, while "#x" and "####" fail.
util::Status check_comment(const Line& line) {
    std::size_t hashes = 0;
    while (hashes < line.text.size() && line.text[hashes] == '#') ++hashes;
    if (hashes > 3 || (hashes < line.text.size() && line.text[hashes] != ' ')) {
        return util::fail("line {}: a comment is '#', '##' or '###' followed by a space", line.number);
    }
    return {};
}

}  // namespace

util::Result<Resource> parse_resource(std::string_view source) {
    const std::vector<Line> lines = split_lines(source);
    Resource resource;
    std::size_t i = 0;
    while (i < lines.size()) {
        const Line& line = lines[i];
        if (is_blank(line.text)) {
            ++i;
            continue;
        }
        // Reading the first character relies on the blank test above, which has already skipped
        // empty lines.
        if (line.text[0] == '#') {
            if (auto ok = check_comment(line); !ok) return std::unexpected(ok.error());
            ++i;
            continue;
        }
        if (line.text[0] == ' ') {
            return util::fail("line {}: indented text outside a message", line.number);
        }
        if (line.text[0] == '-') return util::fail("line {}: terms are not supported", line.number);

        const std::size_t id_length = identifier_length(line.text);
        if (id_length == 0) return util::fail("line {}: expected a message id", line.number);
        std::string id(line.text.substr(0, id_length));
        std::size_t pos = skip_spaces(line.text, id_length);
        if (pos >= line.text.size() || line.text[pos] != '=') {
            return util::fail("line {}: expected '=' after {}", line.number, id);
        }
        const std::string_view inline_text = line.text.substr(skip_spaces(line.text, pos + 1));

        // Indented lines (and empty lines between them) continue the value.
        std::size_t last_content = i;
        // Finds the last line of the value. Blank lines do not move last_content, so they belong
        // to the value when more indented text follows and are left out otherwise. A line that
        // starts in the first column ends the message, even a comment.
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            const std::string_view t = lines[j].text;
            if (is_blank(t)) continue;
            if (t[0] != ' ') break;
            const char first = t[indent_of(t)];
            if (first == '.' || first == '[' || first == '*') {
                return util::fail("line {}: attributes and variants are not supported", lines[j].number);
            }
            last_content = j;
        }

        // The smallest indent of the continuation lines is removed from all of them, so deeper
        // lines keep their extra spaces: indents of 4 and 6 become 0 and 2. Text on the id's own
        // line has no part in this. The value stays npos when there are no continuation lines, and
        // then it is not used.
        std::size_t common_indent = std::string_view::npos;
        for (std::size_t j = i + 1; j <= last_content; ++j) {
            if (!is_blank(lines[j].text)) common_indent = std::min(common_indent, indent_of(lines[j].text));
        }
        std::string value(inline_text);
        for (std::size_t j = i + 1; j <= last_content; ++j) {
            // Added for blank lines as well, whose own spaces are dropped, so that line counting
            // still matches the source.
            value.push_back('\n');
            if (!is_blank(lines[j].text)) value.append(lines[j].text.substr(common_indent));
        }
        // Leading line breaks come from a value that starts on a later line; trailing blanks
        // and line breaks are not part of the value.
        const std::size_t first = value.find_first_not_of('\n');
        const std::size_t last = value.find_last_not_of(" \t\n");
        if (first == std::string::npos || last == std::string::npos) {
            return util::fail("line {}: message {} has no value", line.number, id);
        }
        const std::size_t leading_breaks = first;
        auto pattern = parse_pattern(std::string_view(value).substr(first, last + 1 - first),
                                     inline_text.empty() ? line.number + leading_breaks : line.number);
        if (!pattern) return std::unexpected(pattern.error());
        resource.messages.push_back({std::move(id), std::move(*pattern)});
        // Continues after the last line with content; blank lines behind it are skipped by the
        // main loop.
        i = last_content + 1;
    }
    return resource;
}

}  // namespace i18n::fluent
