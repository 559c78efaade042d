// The perceptual volume scale of ALSA elements with decibels (no card here has one, so the
// scale is checked on its own): percentages at known decibels, and the way back.
#include "platform/linux/alsa_volume_scale.h"

#include <gtest/gtest.h>

namespace falare::platform {
namespace {

struct Point {
  long minDb, maxDb, db;
  double percent;
};

TEST(AlsaVolumeScale, PercentagesAtKnownDecibels) {
  const Point points[] = {
      // A typical card: -65.25 .. 0 dB. The raw middle (-32.6 dB) is far below the heard middle.
      {-6525, 0, 0, 100},
      {-6525, 0, -6525, 0},
      {-6525, 0, -1806, 45.6},  // -18 dB: half the cube-root amplitude, less the floor
      {-6525, 0, -3263, 22.2},
      // Silence as the floor: -18 dB is exactly half, -6 dB about 79 %.
      {kAlsaMutedDb, 0, -1806, 50.0},
      {kAlsaMutedDb, 0, -602, 79.4},
      {kAlsaMutedDb, 0, kAlsaMutedDb, 0},
      // A range with gain above 0 dB: its top is 100 %.
      {-4000, 1200, 1200, 100},
  };
  for (const Point& p : points)
    EXPECT_NEAR(PercentFromDb(p.db, p.minDb, p.maxDb), p.percent, 0.2)
        << p.db << " in " << p.minDb << ".." << p.maxDb;
}

TEST(AlsaVolumeScale, EveryPercentageComesBack) {
  for (long minDb : {-6525L, -4650L, kAlsaMutedDb})
    for (int percent = 0; percent <= 100; ++percent)
      EXPECT_NEAR(PercentFromDb(DbFromPercent(percent, minDb, 0), minDb, 0), percent, 0.5)
          << percent << " % in " << minDb << "..0";
}

TEST(AlsaVolumeScale, OnlyWideRangesArePerceptual) {
  EXPECT_TRUE(UsesPerceptualScale(-6525, 0));
  EXPECT_TRUE(UsesPerceptualScale(kAlsaMutedDb, 0));
  EXPECT_FALSE(UsesPerceptualScale(-1200, 1200));  // a trim of 24 dB stays linear
  EXPECT_FALSE(UsesPerceptualScale(0, 0));
}

}  // namespace
}  // namespace falare::platform
