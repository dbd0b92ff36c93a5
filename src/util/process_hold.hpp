#pragma once
// A hold on a few ids that only this process sees (for a hold every window of the program sees,
// cross_process_hold.hpp), in a registry that every thread of the process asks: work takes it on
// the ids it has in hand and drops it (or releases it) once it is done with them, and a reader asks
// the registry whether any hold has an id now. Holds are move-only; several holds may share an id,
// which stays held until the last of them ends.

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace util {

// The ids that holds of one kind have now, each with its number of holds. A registry outlives
// every hold on it: keep it in an object that is never destroyed, as a detached job may drop its
// hold while the process ends.
class ProcessHolds {
public:
    [[nodiscard]] bool contains(std::string_view id) const;

private:
    friend class ProcessHold;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    mutable std::mutex mutex_;
    std::unordered_map<std::string, size_t, Hash, std::equal_to<>> counts_;
};

class ProcessHold {
public:
    ProcessHold() = default;  // holds nothing
    ProcessHold(ProcessHolds& registry, std::vector<std::string> ids);
    ~ProcessHold() { release(); }
    ProcessHold(ProcessHold&& o) noexcept;
    ProcessHold& operator=(ProcessHold&& o) noexcept;
    ProcessHold(const ProcessHold&) = delete;
    ProcessHold& operator=(const ProcessHold&) = delete;

    // Ends the hold now.
    void release();

private:
    ProcessHolds* registry_ = nullptr;
    std::vector<std::string> ids_;
};

}  // namespace util
