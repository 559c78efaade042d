// Looping sounds (the console's signal tones) through sndPlaySound: the system plays the image
// from memory, asynchronously and in a loop, until it is stopped.
#include "platform/loop_sound.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <mutex>

namespace falare::platform {

namespace {

struct LoopState {
  std::mutex mutex;
  std::vector<std::uint8_t> playing;  // the image the system reads while it plays
  std::vector<std::uint8_t> stopped;  // the one before, kept one round longer
};

LoopState& State() {
  static LoopState* state = new LoopState;  // lives until the process ends
  return *state;
}

// Caller holds the lock.
void StopLocked(LoopState& s) {
  if (s.playing.empty()) return;
  sndPlaySoundA(nullptr, SND_ASYNC);
  s.stopped = std::move(s.playing);
  s.playing.clear();
}

bool LooksLikeWave(const std::vector<std::uint8_t>& image) {
  return image.size() > 44 && std::memcmp(image.data(), "RIFF", 4) == 0;
}

}  // namespace

void PlayLoopingSound(std::vector<std::uint8_t> waveImage) {
  LoopState& s = State();
  std::lock_guard lock(s.mutex);
  StopLocked(s);
  if (!LooksLikeWave(waveImage)) return;  // not a sound: only stops what plays
  s.playing = std::move(waveImage);
  if (!sndPlaySoundA(reinterpret_cast<LPCSTR>(s.playing.data()),
                     SND_ASYNC | SND_MEMORY | SND_LOOP | SND_NODEFAULT))
    s.playing.clear();
}

void StopLoopingSound() {
  LoopState& s = State();
  std::lock_guard lock(s.mutex);
  StopLocked(s);
}

// The system plays the loop without a thread of ours.
void EndLoopingSounds() { StopLoopingSound(); }

}  // namespace falare::platform
