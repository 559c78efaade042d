// A short-lived program for the exit stress test: it opens wave devices of the chosen kind,
// starts and stops a looping tone, writes sound, and ends at once with everything still open,
// the way a program of ours ends on Esc or Ctrl+Break. Its only job is to end.
//   exit_child null|file:PATH [SEED]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/loop_sound.h"
#include "platform/wave_device.h"

namespace {

using falare::platform::WaveFormat;

std::vector<std::uint8_t> ToneImage(const WaveFormat& f, std::uint32_t samples) {
  std::vector<std::uint8_t> img(44 + samples * f.BlockAlign());
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) img[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    img[at] = static_cast<std::uint8_t>(v);
    img[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  std::memcpy(&img[0], "RIFF", 4);
  put32(4, static_cast<std::uint32_t>(img.size() - 8));
  std::memcpy(&img[8], "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, f.channels);
  put32(24, f.rate);
  put32(28, f.BytesPerSecond());
  put16(32, static_cast<std::uint16_t>(f.BlockAlign()));
  put16(34, f.bits);
  std::memcpy(&img[36], "data", 4);
  put32(40, samples * f.BlockAlign());
  for (std::uint32_t i = 0; i < samples; ++i) img[44 + i] = (i / 10) % 2 ? 200 : 56;  // square wave
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  namespace p = falare::platform;
  if (argc < 2) {
    std::fprintf(stderr, "usage: exit_child null|file:PATH [SEED]\n");
    return 2;
  }
  std::string error;
  if (!p::SetWaveDeviceChoice(argv[1], &error)) {
    std::fprintf(stderr, "exit_child: %s\n", error.c_str());
    return 2;
  }
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 0;
  const WaveFormat tone{11025, 8, 1};
  // The looping tone's worker opens its own device; a stop right before the end makes it close
  // that device while the process is ending.
  p::PlayLoopingSound(ToneImage(tone, 1100));
  std::unique_ptr<p::WaveDevice> speech;
  const WaveFormat voice{22050, 16, 1};
  if (p::WaveOutOpen(voice, speech) != p::WaveOk) {
    std::fprintf(stderr, "exit_child: no wave device\n");
    return 3;
  }
  std::vector<std::uint8_t> block(voice.BytesPerSecond() / 10, 0);
  speech->Write(block.data(), static_cast<std::uint32_t>(block.size()), 1);
  p::PlayLoopingSound(ToneImage(tone, 550));
  // Vary the moment of the end a little from run to run.
  if (seed % 3 == 1) std::this_thread::yield();
  if (seed % 3 == 2) std::this_thread::sleep_for(std::chrono::microseconds(200 * (seed % 7)));
  p::StopLoopingSound();
  std::exit(0);  // with the speech device still open: the exit path closes it
}
