/*
 * Starts a second instance of the program for one diagnostic. open_case_in_new_window finds the
 * running executable, lets open_case_window_argv check the id and build the arguments, and spawns
 * the process. The check sits in the builder, so a refused id fails before anything is started.
 */
#include "app/open_case_window.hpp"

namespace app {

namespace {

constexpr size_t kMaxIdLength = 128;

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// 8-4-4-4-12 hexadecimal digits.
bool is_uuid(std::string_view s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !is_hex(s[i])) return false;
    }
    return true;
}

}  // namespace

bool is_case_id_argument(std::string_view id) {
    if (id.starts_with("local-")) {
        // An id with this prefix is decided here and does not fall through to the server rule:
        // "local-abc" is refused although its characters would pass below.
        const std::string_view rest = id.substr(6);
        if (is_uuid(rest)) return true;
        // 38 is the kind letter, its dash and the 36 characters of the uuid.
        return rest.size() == 38 && rest[0] >= 'a' && rest[0] <= 'z' && rest[1] == '-' && is_uuid(rest.substr(2));
    }
    if (id.empty() || id.size() > kMaxIdLength || id.front() == '-') return false;
    for (char c : id) {
        if (!is_ascii_alnum(c) && c != '-' && c != '_') return false;
    }
    return true;
}

util::Result<std::vector<std::string>> open_case_window_argv(const std::string& exe, std::string_view id) {
    if (!is_case_id_argument(id)) return util::fail("not a diagnostic id");
    return std::vector<std::string>{exe, "--open-case-id", std::string(id), "--locked"};
}

util::Status open_case_in_new_window(std::string_view id) {
    const auto exe = QRV_TRY_CTX(platform::current_exe(), "current_exe");
    auto argv = QRV_TRY(open_case_window_argv(exe.string(), id));
    (void)QRV_TRY_CTX(platform::spawn({std::move(argv), {}}), "spawn");
    return {};
}

}  // namespace app
