#pragma once
// The open-case browser's loads as the case worker answers them: the vehicle list and the
// opened vehicle's detail, installed as rows, or turned into the browser's load state. A result
// of an older load (another list or detail load started since) is dropped.

#include <cstdint>

#include "cases/sync/case_ui_message.hpp"
#include "ui/open_case/state.hpp"

namespace app {

// Seconds to wait before repeating a rate-limited load: 5, 10, 20, 40, then 60.
[[nodiscard]] double rate_limit_wait(uint32_t attempts);
// The browser waits out a rate limit from `now`.
void start_rate_limit_wait(ui::OpenCaseDialog& d, double now);

void apply_vehicle_list_result(ui::OpenCaseDialog& d, cases::sync::VehicleListResultMessage m,
                               uint64_t current_generation, double now);
void apply_vehicle_detail_result(ui::OpenCaseDialog& d, cases::sync::VehicleDetailLoadedMessage m,
                                 uint64_t current_generation, double now);

}  // namespace app
