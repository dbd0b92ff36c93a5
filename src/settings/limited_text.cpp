/*
 * Copies JSON text piece by piece while tracking strings, nesting and the current top-level key,
 * so that the logo's value can be cut out once the text passes the limit. add feeds scan, which
 * sends bytes outside strings to structural and those inside to string_bytes, and calls
 * close_string at a closing quote. The state lives in members, so a piece may end anywhere, even
 * between a backslash and the byte after it.
 */
#include "settings/limited_text.hpp"

#include <algorithm>

namespace settings {

namespace {

constexpr std::string_view kLogoKey = "logo_base64";

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

util::Status LimitedSettingsText::add(std::string_view piece) {
    read_ += piece.size();
    scan(piece);
    // Checked after the whole piece is scanned, so the text can exceed the limit for a moment by
    // up to that piece. The size is tested again after a drop because the other settings alone may
    // still be too large.
    if (text_.size() > limit_ && (!drop_logo() || text_.size() > limit_)) {
        return util::fail("larger than {} bytes without its company logo", limit_);
    }
    return {};
}

void LimitedSettingsText::scan(std::string_view piece) {
    std::size_t i = 0;
    while (i < piece.size()) {
        if (!in_string_) {
            const char c = piece[i++];
            text_ += c;
            structural(c);
            continue;
        }
        if (escaped_) {
            escaped_ = false;
            // The byte after a backslash is taken unseen, so an escaped quote does not end the
            // string.
            string_bytes(piece.substr(i++, 1));
            continue;
        }
        // A string's bytes up to its next backslash or quote go in one step: a logo is long.
        const std::size_t stop = std::min(piece.find_first_of("\"\\", i), piece.size());
        string_bytes(piece.substr(i, stop - i));
        i = stop;
        if (i == piece.size()) break;
        if (piece[i++] == '\\') {
            escaped_ = true;
            string_bytes("\\");
        } else {
            close_string();
        }
    }
}

void LimitedSettingsText::string_bytes(std::string_view bytes) {
    if (eliding_) return;
    // Keeps at most 12 bytes, one more than the 11 of the logo key: enough for a longer key to
    // compare unequal without storing it whole.
    if (in_key_ && key_.size() <= kLogoKey.size()) key_.append(bytes.substr(0, kLogoKey.size() + 1 - key_.size()));
    text_.append(bytes);
}

void LimitedSettingsText::close_string() {
    in_string_ = false;
    if (in_logo_) {
        in_logo_ = false;
        if (eliding_) {
            eliding_ = false;
            // The opening quote is already gone from the text, so null takes the place of the
            // whole string.
            text_ += "null";
        } else {
            text_ += '"';
            has_logo_ = true;
            logo_end_ = text_.size();
        }
        return;
    }
    text_ += '"';
    if (in_key_) {
        in_key_ = false;
        key_is_logo_ = key_ == kLogoKey;
    }
}

// `c` is already in the text.
void LimitedSettingsText::structural(char c) {
    // Taken before `c` changes the depth, so the brace that opens the top object does not count as
    // inside it.
    const bool top_member = depth_ == 1 && top_object_;
    switch (c) {
        case '"':
            in_string_ = true;
            if (top_member && expect_key_) {
                expect_key_ = false;
                in_key_ = true;
                key_.clear();
            } else if (top_member && in_value_ && key_is_logo_) {
                in_logo_ = true;
                logo_start_ = text_.size() - 1;
                if (dropped_) {
                    // A logo given twice: the parser refuses the file, and this one costs nothing.
                    text_.pop_back();
                    eliding_ = true;
                }
            }
            // True only between a top-level colon and the value's first byte, so a string within
            // an array under the logo key is not taken for the logo.
            in_value_ = false;
            break;
        case '{':
        case '[':
            if (depth_ == 0 && !seen_top_) {
                seen_top_ = true;
                // With an array at the top no key is expected, and nothing is treated as the logo.
                top_object_ = expect_key_ = c == '{';
            }
            in_value_ = false;
            ++depth_;
            break;
        case '}':
        case ']':
            if (depth_ > 0) --depth_;
            break;
        case ':':
            if (top_member) in_value_ = true;
            break;
        case ',':
            if (top_member) {
                expect_key_ = true;
                in_value_ = false;
            }
            break;
        default:
            if (!json_space(c)) in_value_ = false;
            break;
    }
}

bool LimitedSettingsText::drop_logo() {
    // A logo still being read is cut back to its opening quote and the rest is skipped; a finished
    // one is replaced in place. In {"logo_base64":"AAAA"} the offsets are 15 and 21, which leaves
    // {"logo_base64":null}. Clearing has_logo_ makes a later call return false.
    if (in_logo_ && !eliding_) {
        text_.resize(logo_start_);
        eliding_ = true;
    } else if (has_logo_) {
        text_.replace(logo_start_, logo_end_ - logo_start_, "null");
        has_logo_ = false;
    } else {
        return false;
    }
    dropped_ = true;
    return true;
}

}  // namespace settings
