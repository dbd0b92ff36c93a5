#pragma once
// The text of a settings.json too large to parse whole: the company logo, which is what makes a
// file that large, is left out and the other settings are read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "util/result.hpp"

namespace settings {

// Builds the text to parse from the file's pieces, handed over in order. The pieces are kept as
// they are while the text stays within `limit` bytes; once it passes the limit, the value of the
// top-level "logo_base64" string (read so far, or still to come) becomes null. Only strings and
// the nesting of objects and arrays are told apart here; the parser checks the rest.
class LimitedSettingsText {
public:
    explicit LimitedSettingsText(std::uint64_t limit) : limit_(limit) {}

    // An error once the text is over the limit with no logo left to drop.
    [[nodiscard]] util::Status add(std::string_view piece);

    [[nodiscard]] std::string text() && { return std::move(text_); }
    [[nodiscard]] bool logo_dropped() const { return dropped_; }
    // The bytes handed over, the logo's included.
    [[nodiscard]] std::uint64_t bytes_read() const { return read_; }

private:
    void scan(std::string_view piece);
    void string_bytes(std::string_view bytes);
    void close_string();
    void structural(char c);
    bool drop_logo();

    std::uint64_t limit_;
    std::uint64_t read_ = 0;
    std::string text_;
    std::string key_;  // the current top-level key, its first bytes
    int depth_ = 0;
    bool seen_top_ = false, top_object_ = false;
    bool in_string_ = false, escaped_ = false;
    bool expect_key_ = false, in_key_ = false, key_is_logo_ = false, in_value_ = false;
    bool in_logo_ = false, eliding_ = false, has_logo_ = false, dropped_ = false;
    std::size_t logo_start_ = 0, logo_end_ = 0;  // the logo's quoted text within text_
};

}  // namespace settings
