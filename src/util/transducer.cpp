#include "util/transducer.hpp"

#include <array>
#include <cstddef>
#include <mutex>

namespace transducer {

namespace {

struct Calibration {
    double zero_mv;
    double kpa_per_mv;
};

// Indexed by the type's code: ZXQ, DV63, LT58, HW47, LT90, LT26.
constexpr std::array<Calibration, 6> kDefaults{{
    {210.0, 0.156},
    {586.0, 0.294},
    {380.0, 0.8},
    {240.0, 0.192},
    {70.0, 0.2},
    {260.0, 0.34},
}};

const Calibration& defaults_of(settings::TransducerType type) {
    const auto code = static_cast<size_t>(type);
    // Every type has an entry; a code beyond the table can only come from a cast and reads the
    // first entry rather than memory past the table.
    return kDefaults[code < kDefaults.size() ? code : 0];
}

std::mutex override_lock;
TransducerOverride override_value;

}  // namespace

double default_zero_mv(settings::TransducerType type) { return defaults_of(type).zero_mv; }
double default_kpa_per_mv(settings::TransducerType type) { return defaults_of(type).kpa_per_mv; }

TransducerOverride current_override() {
    std::lock_guard lock(override_lock);
    return override_value;
}

void set_override(const TransducerOverride& value) {
    std::lock_guard lock(override_lock);
    override_value = value;
}

double effective_zero_mv(settings::TransducerType type) {
    const TransducerOverride o = current_override();
    return o.enabled ? o.zero_mv : default_zero_mv(type);
}

double effective_kpa_per_mv(settings::TransducerType type) {
    const TransducerOverride o = current_override();
    return o.enabled ? o.kpa_per_mv : default_kpa_per_mv(type);
}

}  // namespace transducer
