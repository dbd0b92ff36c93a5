#pragma once
// UTF-8 helpers: validation, lossy decoding, and moving between character indices and byte
// offsets. Text boxes keep their caret in characters but their style runs in bytes, and outside
// files may hold bytes that are not UTF-8 at all.
//
// The offset functions treat every byte that is not a continuation byte (10xxxxxx) as the start
// of a character. For valid UTF-8 that is exact; for invalid input they still stay in bounds.

#include <cstddef>
#include <string>
#include <string_view>

namespace util::utf8 {

constexpr char32_t kReplacement = 0xFFFD;

// One step of decoding at byte `pos` (< text.size()).
struct Decoded {
    char32_t code_point;  // kReplacement when !valid
    size_t length;        // bytes consumed, at least 1
    bool valid;
};
// An ill-formed sequence consumes its maximal subpart: the longest prefix that could still have
// begun a well-formed sequence (at least one byte), and decodes to U+FFFD. Overlong forms,
// surrogates (ED A0..BF) and values above U+10FFFF are ill-formed.
[[nodiscard]] Decoded decode_one(std::string_view text, size_t pos);

// Length of the longest prefix that is valid UTF-8.
[[nodiscard]] size_t valid_up_to(std::string_view text);
[[nodiscard]] bool is_valid(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD, one per maximal subpart. Valid
// input is returned unchanged.
[[nodiscard]] std::string decode_lossy(std::string_view bytes);

// Appends the UTF-8 form of a code point; surrogates and values above U+10FFFF append U+FFFD.
void append(std::string& out, char32_t code_point);
[[nodiscard]] std::string encode(char32_t code_point);

[[nodiscard]] size_t char_count(std::string_view text);
// Byte offset of character `char_index`; text.size() when the index is at or past the end.
[[nodiscard]] size_t char_to_byte(std::string_view text, size_t char_index);
// Index of the character that holds byte `byte_offset` (a position inside a character counts
// as that character's start); the character count when the offset is at or past the end.
[[nodiscard]] size_t byte_to_char(std::string_view text, size_t byte_offset);

// True at 0, at text.size() and before the first byte of a character; false past the end.
[[nodiscard]] bool is_char_boundary(std::string_view text, size_t byte_offset);
// The nearest character boundary at or before `byte_offset`, clamped to text.size().
[[nodiscard]] size_t floor_char_boundary(std::string_view text, size_t byte_offset);
// The nearest character boundary at or after `byte_offset`, clamped to text.size().
[[nodiscard]] size_t ceil_char_boundary(std::string_view text, size_t byte_offset);

}  // namespace util::utf8
