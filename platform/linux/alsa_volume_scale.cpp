#include "platform/linux/alsa_volume_scale.h"

#include <algorithm>
#include <cmath>

namespace falare::platform {

namespace {

// Above this range (24 dB) an element is a real volume, not a trim.
constexpr long kLinearRangeDb = 2400;

// The cube root of the amplitude ratio: 60 log10(x) decibels is 20 log10(x^3).
double Normalized(long db, long maxDb) { return std::pow(10.0, static_cast<double>(db - maxDb) / 6000.0); }

// The normalized value of the element's floor (0 when its floor is silence).
double Floor(long minDb, long maxDb) { return minDb <= kAlsaMutedDb ? 0.0 : Normalized(minDb, maxDb); }

}  // namespace

bool UsesPerceptualScale(long minDb, long maxDb) { return maxDb > minDb && maxDb - minDb > kLinearRangeDb; }

double PercentFromDb(long db, long minDb, long maxDb) {
  if (db <= minDb || db <= kAlsaMutedDb) return 0;
  if (db >= maxDb) return 100;
  double floor = Floor(minDb, maxDb);
  return std::clamp((Normalized(db, maxDb) - floor) / (1 - floor) * 100, 0.0, 100.0);
}

long DbFromPercent(double percent, long minDb, long maxDb) {
  if (percent <= 0) return minDb;
  if (percent >= 100) return maxDb;
  double floor = Floor(minDb, maxDb);
  double n = floor + percent / 100 * (1 - floor);
  long db = maxDb + std::lround(6000.0 * std::log10(n));
  return std::clamp(db, minDb, maxDb);
}

}  // namespace falare::platform
