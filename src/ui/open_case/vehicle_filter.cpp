/*
 * Finds the vehicles whose search key contains every word of the search, either directly or
 * through a cache that lives between frames. VehicleFilter::rows tries the cheapest answer first:
 * the cached rows, then a narrowing of those rows, then a scan of all keys joined in one text. The
 * result holds positions in the caller's vector in ascending order, so it keeps the list's sorting
 * and is valid only for that list.
 */
#include "ui/open_case/vehicle_filter.hpp"

#include <algorithm>
#include <cstring>

#include "i18n/text_case.hpp"

namespace ui::open_case_dialog {

bool vehicle_matches(const VehicleRow& row, const std::vector<std::string_view>& words) {
    // With no words the condition holds for each row, so a blank search matches the whole list.
    return std::ranges::all_of(words, [&](std::string_view w) { return row.search_key.find(w) != std::string::npos; });
}

std::vector<size_t> matching_rows(const std::vector<VehicleRow>& vehicles, std::string_view search) {
    const std::string query = i18n::lower_case(search);
    // The words are views into `query`, which therefore has to outlive them.
    const std::vector<std::string_view> words = i18n::split_white_space(query);
    std::vector<size_t> out;
    out.reserve(vehicles.size());
    for (size_t i = 0; i < vehicles.size(); ++i) {
        if (vehicle_matches(vehicles[i], words)) out.push_back(i);
    }
    return out;
}

// Joins the keys without separators and notes where each begins, with one extra entry for the end.
// Keys "ab" and "cd" give starts 0, 2, 4, so row i always spans starts_[i] to starts_[i + 1], the
// last row included.
void VehicleFilter::index(const std::vector<VehicleRow>& vehicles) {
    size_t total = 0;
    for (const VehicleRow& v : vehicles) total += v.search_key.size();
    keys_.clear();
    keys_.reserve(total);
    starts_.clear();
    starts_.reserve(vehicles.size() + 1);
    for (const VehicleRow& v : vehicles) {
        starts_.push_back(keys_.size());
        keys_ += v.search_key;
    }
    starts_.push_back(keys_.size());
}

const std::vector<size_t>& VehicleFilter::rows(const std::vector<VehicleRow>& vehicles, uint64_t version,
                                               std::string_view search) {
    const bool same_list = filled_ && version_ == version && data_ == vehicles.data() && size_ == vehicles.size();
    examined_ = 0;
    // The usual frame ends here, before any lower-casing.
    if (same_list && search == search_) return rows_;
    std::string query = i18n::lower_case(search);
    search_ = std::string(search);
    // Typing that changes only the case, such as "Golf" to "golf", gives the same query and keeps
    // the rows.
    if (same_list && query == query_) return rows_;
    if (!same_list) index(vehicles);
    const std::vector<std::string_view> words = i18n::split_white_space(query);
    auto matches = [&](size_t row) {
        const std::string_view k = key(row);
        return std::ranges::all_of(words, [&](std::string_view w) { return k.find(w) != std::string_view::npos; });
    };
    // Works in one direction only: "go" to "golf" narrows the cached rows, while "golf" to "go"
    // takes the full scan, since rows dropped earlier may match again.
    if (same_list && query.starts_with(query_)) {
        examined_ = rows_.size();
        std::erase_if(rows_, [&](size_t i) { return !matches(i); });
    } else if (words.empty()) {
        examined_ = vehicles.size();
        rows_.resize(vehicles.size());
        for (size_t i = 0; i < rows_.size(); ++i) rows_[i] = i;
    } else {
        // Every occurrence of the longest word in the joined keys names a candidate row; the
        // other words are looked for in that row's key only, and the search goes on from the
        // row's end.
        examined_ = vehicles.size();
        rows_.clear();
        // Any word would give the same rows; the longest one tends to occur least and so leaves
        // fewer candidates to check.
        const std::string_view anchor = *std::ranges::max_element(words, {}, &std::string_view::size);
        const char* const base = keys_.data();
        size_t at = 0;
        size_t row = 0;
        while (at < keys_.size()) {
            const void* hit = ::memmem(base + at, keys_.size() - at, anchor.data(), anchor.size());
            if (hit == nullptr) break;
            const auto pos = static_cast<size_t>(static_cast<const char*>(hit) - base);
            while (starts_[row + 1] <= pos) ++row;
            // With keys "ab" and "cd", "bc" is found at 1 in row 0, but 1 + 2 passes that row's
            // end at 2, so it is no match. The search resumes one byte later, as a real hit may
            // overlap this one.
            if (pos + anchor.size() > starts_[row + 1]) {
                at = pos + 1;  // runs across two keys
                continue;
            }
            // For a single word the hit itself is the proof, so the key is not searched again.
            if (words.size() == 1 || matches(row)) rows_.push_back(row);
            // Jumping to the next key lists a row once, however often the word occurs in it.
            at = starts_[row + 1];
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
