#pragma once
// Which vehicles of the browser's list match the search: every word of the lower-cased query
// occurs in a row's search key. The browser keeps the answer between frames in a VehicleFilter,
// so a frame with an unchanged search does no filtering and a keystroke that extends the query
// looks only at the rows that matched before it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/open_case/rows.hpp"

namespace ui::open_case_dialog {

// A row matches when every word of the lower-cased query occurs in its search key.
[[nodiscard]] bool vehicle_matches(const VehicleRow& row, const std::vector<std::string_view>& words);
// Positions in `vehicles` of the rows matching `search` (lower-cased and split into words here).
[[nodiscard]] std::vector<size_t> matching_rows(const std::vector<VehicleRow>& vehicles, std::string_view search);

// The matching rows of one list, cached under the list's version and the lower-cased query.
// When the new query extends the cached one (the same list), only the cached rows are examined:
// each word of the shorter query is a word of the longer one or contained in its last word, so
// a row matching the longer query matched the shorter one.
// The search keys of the list are copied once per list into one contiguous text, so a search
// over a large list runs through memory in order instead of visiting every row's own string.
class VehicleFilter {
public:
    // `version` changes whenever `vehicles` does (OpenCaseDialog::vehicles_version).
    const std::vector<size_t>& rows(const std::vector<VehicleRow>& vehicles, uint64_t version, std::string_view search);
    // The rows the last call looked at (0 when it answered from the cache).
    [[nodiscard]] size_t examined() const { return examined_; }

private:
    void index(const std::vector<VehicleRow>& vehicles);
    [[nodiscard]] std::string_view key(size_t row) const {
        return std::string_view(keys_).substr(starts_[row], starts_[row + 1] - starts_[row]);
    }

    bool filled_ = false;
    uint64_t version_ = 0;
    const VehicleRow* data_ = nullptr;  // with size_, also catches a list replaced without a new version
    size_t size_ = 0;
    std::string search_;  // as typed
    std::string query_;   // lower-cased
    std::vector<size_t> rows_;
    size_t examined_ = 0;
    std::string keys_;            // every row's search key, one after the other
    std::vector<size_t> starts_;  // where each row's key begins in keys_, then keys_.size()
};

}  // namespace ui::open_case_dialog
