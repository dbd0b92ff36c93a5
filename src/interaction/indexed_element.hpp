#pragma once
// Looking up an element by a stored index. Indices kept between frames (the selection, the
// edited box) may name nothing any more: undo, removal or a paste may have shortened the list
// since, so every use goes through this check.

#include <cstddef>
#include <optional>
#include <vector>

namespace interaction {

// The element `index` names in `list`; null without an index or past the list's end.
template <class T>
[[nodiscard]] T* element_at(std::vector<T>& list, std::optional<size_t> index) {
    return index && *index < list.size() ? &list[*index] : nullptr;
}

template <class T>
[[nodiscard]] const T* element_at(const std::vector<T>& list, std::optional<size_t> index) {
    return index && *index < list.size() ? &list[*index] : nullptr;
}

}  // namespace interaction
