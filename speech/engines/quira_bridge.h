// The bridge to Quira, the suite's Portuguese engine (engine kind 3): it works out the voice
// database and the engine's five data files once, opens the engine with them, turns the
// dispatcher's speed and pitch into the engine's factors, and wakes the console's wait at
// every call so that the front-end polls again.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "speech/frontend/external_engine.h"

namespace falare {

struct QuiraBridgeSettings {
  std::string database;   // MBROLA voice name
  std::string directory;  // data directory, ending in a separator
  std::string base;       // data file stem
  std::string File(const char* extension) const { return directory + base + extension; }
};
// Reads [QUIRATTS] MBROLA_DB, DIR and BASE with their defaults.
QuiraBridgeSettings ReadQuiraBridgeSettings();

// The engine's factors for the dispatcher's numbers: pitch (pitch + 11) / 11, duration
// 0.8 - speed / 15.
double QuiraPitchFactor(std::int32_t pitch);
double QuiraDurationFactor(std::int32_t speed);

std::unique_ptr<EngineBackend> MakeQuiraBridge();

// The message the bridge posts to wake a waiting reader; it carries nothing.
inline constexpr std::uint32_t kEngineWakeMessage = 2980;

}  // namespace falare
