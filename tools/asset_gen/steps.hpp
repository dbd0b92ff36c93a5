#pragma once
// The generator's commands; each takes the arguments after its name and throws on failure.

#include <string>
#include <vector>

namespace asset_gen {

int run_raster(const std::vector<std::string>& args);
int run_ico(const std::vector<std::string>& args);
int run_engine(const std::vector<std::string>& args);
int run_waves(const std::vector<std::string>& args);

}  // namespace asset_gen
