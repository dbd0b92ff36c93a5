#pragma once
// One picture of the engine-cycle animation: a schematic cylinder cut open (camshafts, valves,
// spark plug, piston, connecting rod, crank) at a crank angle, with the cycle bar on top.

#include <cairo.h>

namespace asset_gen {

inline constexpr int kEngineWidth = 200;
inline constexpr int kEngineHeight = 390;

enum class EngineView {
    main,   // cylinder 1: blue-grey block
    other,  // every other cylinder: neutral grey block
};

// Paints the whole picture (opaque) at `crank_deg` (0 = top dead centre, start of power).
void draw_engine(cairo_t* cr, double crank_deg, EngineView view);

}  // namespace asset_gen
