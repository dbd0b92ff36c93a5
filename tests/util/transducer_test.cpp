/*
 * Checks the built-in zero point and pressure coefficient of each listed transducer type, and the
 * override that can replace them. The override is shared state that outlives a call: set_override
 * stores it, and the effective_ functions use it for any type while it is enabled, otherwise the
 * table.
 */
#include "util/transducer.hpp"

#include <gtest/gtest.h>

#include "settings/settings.hpp"

namespace {

using settings::TransducerType;

TEST(Transducer, DefaultCalibrationTable) {
    struct Case {
        TransducerType type;
        double zero;
        double coefficient;
    };
    const Case cases[] = {
        {TransducerType::ZXQ, 210, 0.156}, {TransducerType::DV63, 586, 0.294}, {TransducerType::LT58, 380, 0.8},
        {TransducerType::HW47, 240, 0.192}, {TransducerType::LT90, 70, 0.2},   {TransducerType::LT26, 260, 0.34},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transducer::default_zero_mv(c.type), c.zero);
        EXPECT_EQ(transducer::default_kpa_per_mv(c.type), c.coefficient);
    }
}

TEST(Transducer, OverrideReplacesBothValuesOnlyWhileEnabled) {
    // Relies on no earlier code in this process having left an override set.
    EXPECT_EQ(transducer::current_override(), transducer::TransducerOverride{});
    EXPECT_EQ(transducer::effective_zero_mv(TransducerType::LT58), 380.0);
    EXPECT_EQ(transducer::effective_kpa_per_mv(TransducerType::LT58), 0.8);

    transducer::set_override({true, 500.0, 0.25});
    EXPECT_EQ(transducer::effective_zero_mv(TransducerType::LT58), 500.0);
    EXPECT_EQ(transducer::effective_kpa_per_mv(TransducerType::HW47), 0.25);

    // Disabling brings the table values back but keeps the stored numbers, so current_override
    // still reports 500.
    transducer::set_override({false, 500.0, 0.25});
    EXPECT_EQ(transducer::effective_zero_mv(TransducerType::LT58), 380.0);
    EXPECT_EQ(transducer::current_override().zero_mv, 500.0);
    // Restores the default so that later tests in the process see the table values.
    transducer::set_override({});
}

}  // namespace
