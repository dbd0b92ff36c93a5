#include "ui/open_case/vehicle_filter.hpp"

#include <algorithm>

#include "i18n/text_case.hpp"

namespace ui::open_case_dialog {

bool vehicle_matches(const VehicleRow& row, const std::vector<std::string_view>& words) {
    return std::ranges::all_of(words, [&](std::string_view w) { return row.search_key.find(w) != std::string::npos; });
}

std::vector<size_t> matching_rows(const std::vector<VehicleRow>& vehicles, std::string_view search) {
    const std::string query = i18n::lower_case(search);
    const std::vector<std::string_view> words = i18n::split_white_space(query);
    std::vector<size_t> out;
    out.reserve(vehicles.size());
    for (size_t i = 0; i < vehicles.size(); ++i) {
        if (vehicle_matches(vehicles[i], words)) out.push_back(i);
    }
    return out;
}

const std::vector<size_t>& VehicleFilter::rows(const std::vector<VehicleRow>& vehicles, uint64_t version,
                                               std::string_view search) {
    const bool same_list = filled_ && version_ == version && data_ == vehicles.data() && size_ == vehicles.size();
    examined_ = 0;
    if (same_list && search == search_) return rows_;
    std::string query = i18n::lower_case(search);
    search_ = std::string(search);
    if (same_list && query == query_) return rows_;
    const std::vector<std::string_view> words = i18n::split_white_space(query);
    if (same_list && query.starts_with(query_)) {
        examined_ = rows_.size();
        std::erase_if(rows_, [&](size_t i) { return !vehicle_matches(vehicles[i], words); });
    } else {
        examined_ = vehicles.size();
        rows_.clear();
        rows_.reserve(vehicles.size());
        for (size_t i = 0; i < vehicles.size(); ++i) {
            if (vehicle_matches(vehicles[i], words)) rows_.push_back(i);
        }
    }
    filled_ = true;
    version_ = version;
    data_ = vehicles.data();
    size_ = vehicles.size();
    query_ = std::move(query);
    return rows_;
}

}  // namespace ui::open_case_dialog
