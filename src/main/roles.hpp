#pragma once
// The role a process runs in, chosen once from its command line by a fixed order of checks:
//   1. "--record-then-resume" with a value  -> recorder
//   2. "--overlay" anywhere                 -> overlay
//   3. "--restore-state" with a value       -> GUI restored from that state file
//   4. otherwise                            -> GUI, with "--open-case-id" and "--locked"
// Flags are compared byte for byte except "--locked" and "--debug" (ASCII case-insensitive).

#include <optional>
#include <string>
#include <variant>

#include "main/command_line.hpp"

namespace qrv_main {

struct RecorderRole {
    std::string state_path;
    friend bool operator==(const RecorderRole&, const RecorderRole&) = default;
};

struct OverlayRole {
    friend bool operator==(const OverlayRole&, const OverlayRole&) = default;
};

struct RestoreRole {
    std::string state_path;
    friend bool operator==(const RestoreRole&, const RestoreRole&) = default;
};

struct GuiRole {
    std::optional<std::string> case_id;
    bool locked = false;
    friend bool operator==(const GuiRole&, const GuiRole&) = default;
};

using Role = std::variant<RecorderRole, OverlayRole, RestoreRole, GuiRole>;

inline constexpr std::string_view kRecordThenResumeFlag = "--record-then-resume";
inline constexpr std::string_view kOverlayFlag = "--overlay";
inline constexpr std::string_view kRestoreStateFlag = "--restore-state";
inline constexpr std::string_view kOpenCaseIdFlag = "--open-case-id";
inline constexpr std::string_view kLockedFlag = "--locked";
inline constexpr std::string_view kDebugFlag = "--debug";
// Examined by the application's construction: the first start after an update.
inline constexpr std::string_view kAfterUpdateFlag = "--after-update";

// Picks the role. An "--open-case-id" value that begins with "--" is another flag, not an id
// (a case id never starts that way): the case id is then absent.
[[nodiscard]] Role choose_role(Args args);

// "--debug" anywhere, the program path included, in any mix of letter case.
[[nodiscard]] bool debug_flag(Args args);

}  // namespace qrv_main
