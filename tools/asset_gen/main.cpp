// Draws the pictures the program embeds: raster icons, logo, splash and program icon from SVG
// drawings, the engine-cycle animations and the valve-timing pictures. Run by the build.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "steps.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qrv_asset_gen raster|ico|engine|waves ...\n");
        return 2;
    }
    const std::string cmd = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (cmd == "raster") {
            return asset_gen::run_raster(args);
        }
        if (cmd == "ico") {
            return asset_gen::run_ico(args);
        }
        if (cmd == "engine") {
            return asset_gen::run_engine(args);
        }
        if (cmd == "waves") {
            return asset_gen::run_waves(args);
        }
        std::fprintf(stderr, "qrv_asset_gen: unknown command %s\n", cmd.c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qrv_asset_gen %s: %s\n", cmd.c_str(), e.what());
        return 1;
    }
}
