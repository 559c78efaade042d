// Building the data root's recordings (see gen_data.cpp).
#pragma once
#include <string>

namespace falare::tool {

// 0 when every file is in place; messages on standard error otherwise.
int GenerateData(const std::string& outDir, bool quiet);

}  // namespace falare::tool
