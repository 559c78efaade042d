// Sample-rate conversion for the data generator (recordings and the own voice's units are made
// at MBROLA's rate and stored at the rates the program plays).
#pragma once
#include <string>
#include <vector>

namespace falare::platform {

// Whether this system has a converter; where it has none, the data is made on Linux and
// copied (the files are the same on every system).
bool CanResample();

// Converts mono samples (-1..1) from one rate to another. False, with a message in `error`,
// when the conversion failed or no converter exists.
bool ResampleMono(const std::vector<float>& in, double inRate, double outRate,
                  std::vector<float>& out, std::string& error);

}  // namespace falare::platform
