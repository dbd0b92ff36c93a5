#pragma once
// CurrentCase: the diagnostic open in this window. The case operations fill it when a case is
// opened or saved and drop it for a new blank one; these are the fields the window title reads.

#include <cstdint>
#include <optional>
#include <string>

#include "settings/settings.hpp"

namespace app {

struct CurrentCase {
    std::string case_client_id;
    std::string plate;
    std::optional<std::string> model;
    std::optional<std::string> problem_label;
    std::optional<std::string> symptom;
    std::optional<std::string> created_at;  // RFC 3339
    std::optional<int32_t> km;
    settings::DistanceUnit distance_unit = settings::DistanceUnit::KM;
};

}  // namespace app
