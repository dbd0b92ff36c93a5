/*
 * Converts case records into rows of finished text. The records come in by value and give up their
 * strings by move, so whatever is derived from a field has to be computed before that field is
 * moved away. For a vehicle's detail, the problems are sorted first, then each is converted
 * together with its own sorted diagnostics. One `now` is handed down through the whole build, so
 * its relative dates agree with each other. The vehicle list is not sorted here and keeps the
 * order it arrives in.
 */
#include "app/browser/rows.hpp"

#include <algorithm>

#include "app/browser/dates.hpp"
#include "cases/distance_unit.hpp"
#include "cases/plate.hpp"
#include "cases/text_trim.hpp"
#include "i18n/messages.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/text_case.hpp"
#include "ui/case_forms/save_case_form.hpp"

namespace app {
namespace {

constexpr std::string_view kDot = " \xc2\xb7 ";  // blank, middle dot, blank

std::string value_or_empty(const std::optional<std::string>& v) { return v ? *v : std::string{}; }

std::string trimmed(const std::optional<std::string>& v) {
    return v ? std::string(cases::trim_white_space(*v)) : std::string{};
}

// Empty both for an absent date and for one that yields no date text.
std::string absolute_or_empty(const std::optional<std::string>& date) {
    if (!date) return {};
    return absolute_date_time(*date).value_or("");
}

std::string relative_or_empty(const std::optional<std::string>& date, const util::UtcDateTime& now) {
    if (!date) return {};
    return relative_date_time(*date, now).value_or("");
}

// Goes through the absolute text first, so a missing or unreadable date gives no line at all
// instead of a label without a date.
std::string added(const std::optional<std::string>& date) {
    std::string abs = absolute_or_empty(date);
    return abs.empty() ? std::string{} : added_on_text(abs);
}

std::string updated(const std::optional<std::string>& date) {
    std::string abs = absolute_or_empty(date);
    return abs.empty() ? std::string{} : updated_on_text(abs);
}

// Stable order by creation instant ascending, undated last, ties by id bytewise.
template <class T>
void order_by_creation(std::vector<T>& items) {
    // Each key is computed once, and the sort swaps small pairs instead of whole records. The
    // pointers lead into `items`, which must keep its storage until the last element has been
    // moved out.
    std::vector<std::pair<int64_t, T*>> keyed;
    keyed.reserve(items.size());
    for (T& item : items) keyed.emplace_back(time_key_or_max(item.created_at), &item);
    // Keys 200 "b", 100 "c", 200 "a" come out as "c", "a", "b".
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second->external_id < b.second->external_id;
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (auto& [key, item] : keyed) sorted.push_back(std::move(*item));
    // Only now may the old storage go, as no pointer in `keyed` is used any more.
    items = std::move(sorted);
}

ui::DiagnosticRow diagnostic_row(cases::DiagnosticSummary d, const util::UtcDateTime& now) {
    ui::DiagnosticRow row;
    row.saved_rel = relative_or_empty(d.saved_at, now);
    row.saved_abs = absolute_or_empty(d.saved_at);
    // A diagnostic without a reading leaves the text at its default.
    if (d.vehicle_km) row.km_text = odometer_text(*d.vehicle_km, d.vehicle_distance_unit);
    row.conclusion = trimmed(d.conclusion);
    row.scanner_codes = trimmed(d.scanner_codes);
    row.added_text = added(d.created_at);
    row.updated_text = updated(d.updated_at);
    row.id = std::move(d.external_id);
    row.client_uuid = std::move(d.client_uuid);
    return row;
}

ui::ProblemRow problem_row(cases::ProblemView p, const util::UtcDateTime& now) {
    ui::ProblemRow row;
    // The latest save is the latest instant: texts with different offsets do not compare
    // bytewise.
    const std::string* latest = nullptr;
    // The starting value is never compared: the null test on `latest` lets the first readable date
    // in, even one with a negative key.
    int64_t latest_key = 0;
    for (const cases::DiagnosticSummary& d : p.diagnostics) {
        if (!d.saved_at) continue;
        // 10:00+02:00 is 08:00 UTC and so loses to 09:00Z, though its text sorts higher. A date
        // that gives no key is passed over.
        auto key = time_key(*d.saved_at);
        if (!key) continue;
        if (!latest || *key > latest_key) {
            // Points into the diagnostics, so the texts made from it have to be ready before the
            // sort below moves those records.
            latest = &*d.saved_at;
            latest_key = *key;
        }
    }
    if (latest) {
        row.last_saved_rel = relative_date_time(*latest, now).value_or("");
        row.last_saved_abs = absolute_date_time(*latest).value_or("");
    }
    row.added_text = added(p.created_at);
    row.updated_text = updated(p.updated_at);
    row.created_ts = time_key_or_max(p.created_at);
    row.updated_ts = time_key_or_max(p.updated_at);
    order_by_creation(p.diagnostics);
    row.diagnostics.reserve(p.diagnostics.size());
    for (cases::DiagnosticSummary& d : p.diagnostics) row.diagnostics.push_back(diagnostic_row(std::move(d), now));
    // Only an absent label gets the translated placeholder; one that is present but empty is kept.
    row.label = p.label ? std::move(*p.label) : i18n::messages::tr("open-problem-untitled");
    row.status = p.status ? std::move(*p.status) : std::string("open");
    row.resolution = trimmed(p.resolution_notes);
    row.id = std::move(p.external_id);
    row.client_uuid = std::move(p.client_uuid);
    return row;
}

}  // namespace

std::vector<ui::VehicleRow> vehicle_rows(std::vector<cases::VehicleSummary> vehicles) {
    // Looked up once for the whole list; each vehicle fills its own number into a copy.
    const std::string count_text = i18n::messages::tr("open-vehicle-problems");
    std::vector<ui::VehicleRow> rows;
    rows.reserve(vehicles.size());
    for (cases::VehicleSummary& v : vehicles) {
        ui::VehicleRow row;
        row.plate = value_or_empty(v.plate);
        row.make = value_or_empty(v.vehicle_make);
        row.model = value_or_empty(v.vehicle_model);
        row.owner = value_or_empty(v.owner_name);
        std::string make_model;
        if (v.vehicle_make) make_model = *v.vehicle_make;
        // The blank goes in only between two parts, so a model without a make starts the text
        // directly.
        if (v.vehicle_model) make_model += (v.vehicle_make ? " " : "") + *v.vehicle_model;
        row.title = make_model.empty() ? row.plate : row.plate + std::string(kDot) + make_model;
        // Trimmed for the details line only, where an owner of nothing but blanks counts as none;
        // `row.owner` keeps the stored text.
        const std::string owner = trimmed(v.owner_name);
        const std::string count = i18n::messages::replace_all(count_text, "%n%", std::to_string(v.problem_count));
        row.details = owner.empty() ? count : owner + std::string(kDot) + count;
        // The plate goes in twice, as stored and normalized, so either spelling can be found.
        row.search_key = i18n::lower_case(row.plate + " " + cases::normalize_plate(row.plate) + " " + row.make + " " +
                                          row.model + " " + row.owner);
        row.id = std::move(v.external_id);
        row.created_at = std::move(v.created_at);
        row.updated_at = std::move(v.updated_at);
        rows.push_back(std::move(row));
    }
    return rows;
}

ui::VehicleProblems problem_rows(cases::VehicleDetail detail, const util::UtcDateTime& now) {
    ui::VehicleProblems out;
    out.vehicle_id = std::move(detail.external_id);
    out.plate = value_or_empty(detail.plate);
    // Make, model and owner stay optional here, so absent and empty remain distinct, unlike in the
    // list's rows.
    out.make = std::move(detail.vehicle_make);
    out.model = std::move(detail.vehicle_model);
    out.owner = std::move(detail.owner_name);
    // Has to come before the loop, which moves each problem into its row.
    order_by_creation(detail.problems);
    out.rows.reserve(detail.problems.size());
    for (cases::ProblemView& p : detail.problems) out.rows.push_back(problem_row(std::move(p), now));
    return out;
}

ui::VehicleProblems problem_rows(cases::VehicleDetail detail) {
    return problem_rows(std::move(detail), util::UtcDateTime::from_time_point(std::chrono::system_clock::now()));
}

std::string odometer_text(int32_t km, const std::optional<std::string>& unit) {
    // The magnitude in 64 bits: the most negative 32-bit reading has no 32-bit absolute value.
    const int64_t wide = km;
    const int64_t magnitude = wide < 0 ? -wide : wide;
    // The unit picks only the suffix asked for; the number itself is not converted here.
    const bool miles = cases::is_miles(unit);
    std::string text = ui::format_odometer(std::to_string(magnitude),
                                           miles ? settings::DistanceUnit::MI : settings::DistanceUnit::KM);
    // The sign is put back last, so the grouping works on digits alone: -12345 with no miles unit
    // gives "-12.345 km".
    return km < 0 ? "-" + text : text;
}

}  // namespace app
