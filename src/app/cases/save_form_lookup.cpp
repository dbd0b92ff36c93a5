/*
 * Serves the save form from stored data: one function fetches a vehicle row under the mirror's
 * lock, the other turns problem records into choices without touching the mirror.
 */
#include "app/cases/save_form_lookup.hpp"

#include "cases/mirror/vehicle_list.hpp"
#include "cases/text_trim.hpp"
#include "i18n/messages.hpp"

namespace app {

std::optional<cases::VehicleSummary> find_vehicle_by_plate(const cases::mirror::SharedConnection& mirror,
                                                           std::string_view plate_norm) {
    std::lock_guard lock(mirror->mutex);
    auto rows = cases::mirror::query_vehicles(mirror->connection, plate_norm);
    if (!rows || rows->empty()) return std::nullopt;
    // Moved out as a value, so the caller needs no lock to use it.
    return std::move(rows->front());
}

std::vector<ui::ProblemChoice> problem_choices(const std::vector<cases::ProblemView>& problems) {
    std::vector<ui::ProblemChoice> out;
    for (const cases::ProblemView& p : problems) {
        if (!p.client_uuid) continue;
        ui::ProblemChoice c;
        c.id = *p.client_uuid;
        // Trimming only decides whether the label is blank; a kept label is copied with its outer
        // spaces.
        c.label = p.label && !cases::trim_white_space(*p.label).empty() ? *p.label
                                                                         : i18n::messages::tr("open-problem-untitled");
        c.status = p.status.value_or("open");
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace app
