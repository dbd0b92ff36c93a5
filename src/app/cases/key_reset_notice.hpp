#pragma once
// The notice shown once when the case data vault had to make a new data key over case data that
// already existed: that data can no longer be opened. The body depends on the storage mode: in
// local-only storage the history is gone for good, with the cloud only unsent work was lost.

#include <optional>
#include <string_view>

#include "settings/settings.hpp"

namespace app {

inline constexpr float kKeyResetWidth = 540.0f;
inline constexpr float kKeyResetWrap = 480.0f;

// "cases-key-reset-body-local" for LocalOnly, "cases-key-reset-body-cloud" for anything else.
[[nodiscard]] std::string_view key_reset_body_id(std::optional<settings::CaseStorageMode> mode);

// The notice's inner height: the laid-out title and body plus the margins, gaps and the button.
[[nodiscard]] float key_reset_height(float title_height, float body_height, float item_spacing);

// The contents: title, body and the "Got it" button, which clears `open`. Call inside the
// notice's window.
void key_reset_notice(std::string_view body_id, bool& open);

}  // namespace app
