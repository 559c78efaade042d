// The volume scale of ALSA elements that know their decibels, as Linux users know it from
// alsamixer: 0..100 where the loudness heard grows evenly, not the card's raw steps (on most
// cards a raw step is a fixed number of decibels, so the raw middle is far too quiet).
// The percentage is the cube root of the amplitude relative to the maximum, so each 10 % down
// from the top is about the same step to the ear; the element's floor is 0 %.
#pragma once

namespace falare::platform {

// Decibels in hundredths, as libasound gives them. A floor at or below this is "silent".
inline constexpr long kAlsaMutedDb = -9999999;

// Whether an element with this decibel range gets the perceptual scale: a narrow range (a
// few decibels of trim) is already even to the ear, and stays linear in raw steps.
bool UsesPerceptualScale(long minDb, long maxDb);

// The percentage (0..100) of `db` within [minDb, maxDb].
double PercentFromDb(long db, long minDb, long maxDb);

// The decibels (hundredths) of a percentage within [minDb, maxDb]; 0 % is minDb.
long DbFromPercent(double percent, long minDb, long maxDb);

}  // namespace falare::platform
