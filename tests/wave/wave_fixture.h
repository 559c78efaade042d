// Wave output on a headless console, with a wave device that records what it is given.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/console_device.h"
#include "platform/message_queue.h"
#include "platform/paths.h"
#include "platform/wave_device.h"
#include "speech/engines/wave_output_internal.h"
#include "tests/support/temp_dir.h"

namespace falare::testing {

// Everything the fake devices of one test saw.
struct DeviceLog {
  // One entry per factory call, in order, holding the format that was asked for.
  std::vector<platform::WaveFormat> opens;
  // Copies of each block written, so a test can check sizes and bytes after the caller's buffer is
  // gone.
  std::vector<std::vector<std::uint8_t>> blocks;
  // The tag given with each Write, in the same order as blocks.
  std::vector<std::int64_t> tags;
  int resets = 0;
  int closes = 0;
  // Fakes created minus fakes closed; zero means no fake is left open.
  int openDevices = 0;
  bool hold = false;                  // keep blocks until Reset instead of giving them back at once
  std::uint32_t unprepareResult = 0;  // what Unprepare answers
};

class FakeWaveDevice : public platform::WaveDevice {
 public:
  // Takes a new serial from the platform counter and counts itself as open until Close.
  explicit FakeWaveDevice(DeviceLog& log) : log_(log), serial_(platform::NextWaveDeviceSerial()) {
    ++log_.openDevices;
  }
  // Destruction closes too, so a fake dropped without Close still lowers openDevices.
  ~FakeWaveDevice() override { Close(); }
  // Records the block and its tag, then either posts the done message at once or, with hold set,
  // keeps the tag until Reset; it always answers 0.
  std::uint32_t Write(const std::uint8_t* data, std::uint32_t bytes, std::int64_t tag) override {
    log_.blocks.emplace_back(data, data + bytes);
    log_.tags.push_back(tag);
    if (log_.hold)
      held_.push_back(tag);
    else
      Notify(tag);
    return 0;
  }
  std::uint32_t Unprepare(std::int64_t) override { return log_.unprepareResult; }
  void Reset() override {
    ++log_.resets;
    // Gives back every held block, in the order written, as one done message each.
    for (auto tag : held_) Notify(tag);
    held_.clear();
  }
  void SetLooping() override {}
  std::uint32_t Close() override {
    // Only the first Close is counted, so the destructor running after an explicit Close changes
    // nothing.
    if (closed_) return 0;
    closed_ = true;
    ++log_.closes;
    --log_.openDevices;
    return 0;
  }
  std::uint64_t Serial() const override { return serial_; }
  std::uint64_t BytesPlayed() const override { return 0; }

 private:
  void Notify(std::int64_t tag) {
    // Done messages go to the console queue as MsgWaveDone, carrying this fake's serial and the
    // block's tag.
    platform::ConsoleQueue().Post({platform::MsgWaveDone, serial_, tag});
  }
  DeviceLog& log_;
  std::uint64_t serial_;
  std::vector<std::int64_t> held_;
  bool closed_ = false;
};

// Low byte first, the order RIFF fields use; only the low 16 bits of x are written.
inline void Put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(x & 0xFF);
  v.push_back((x >> 8) & 0xFF);
}
inline void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
// Copies exactly four characters, so id must have at least four.
inline void PutId(std::vector<std::uint8_t>& v, const char* id) { v.insert(v.end(), id, id + 4); }

// A canonical RIFF/WAVE image around `pcm`.
inline std::vector<std::uint8_t> MakeWave(const std::vector<std::uint8_t>& pcm, std::uint32_t rate,
                                          std::uint16_t bits, std::uint16_t channels) {
  std::vector<std::uint8_t> v;
  PutId(v, "RIFF");
  // The RIFF size counts everything after this field: 4 for WAVE, 24 for the fmt chunk and 8 for
  // the data header, hence 36 plus the sound's length.
  Put32(v, 36 + static_cast<std::uint32_t>(pcm.size()));
  PutId(v, "WAVE");
  PutId(v, "fmt ");
  Put32(v, 16);
  Put16(v, 1);
  Put16(v, channels);
  Put32(v, rate);
  // Byte rate and block align follow from the format; 22050 Hz 16-bit mono gives 44100 and 2.
  Put32(v, rate * channels * bits / 8);
  Put16(v, channels * bits / 8);
  Put16(v, bits);
  PutId(v, "data");
  Put32(v, static_cast<std::uint32_t>(pcm.size()));
  v.insert(v.end(), pcm.begin(), pcm.end());
  return v;
}

class WaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Config reads are pointed at an empty INI in the test's own directory.
    std::ofstream(dir_ / "FALARE.INI") << "";
    platform::SetConfigFileOverride((dir_ / "FALARE.INI").string());
    // Wave output and console state are reset before the headless console is installed.
    ResetWaveOutputForTests();
    ResetConsoleForTests();
    SetConsoleDevice(platform::MakeHeadlessConsole({}));
    // The log is cleared before the factory is installed, since every fake keeps a reference to
    // log_.
    log_ = DeviceLog{};
    // Every device open now records its format and gets a fake tied to log_; returning 0 reports
    // success.
    platform::SetWaveDeviceFactory(
        [this](const platform::WaveFormat& f, std::unique_ptr<platform::WaveDevice>& d) {
          log_.opens.push_back(f);
          d = std::make_unique<FakeWaveDevice>(log_);
          return 0u;
        });
  }
  void TearDown() override {
    // Wave output is reset while the factory still makes fakes; after that the factory, the device
    // choice and the config override are put back.
    ResetWaveOutputForTests();
    platform::SetWaveDeviceFactory({});
    platform::SetWaveDeviceChoice("auto");
    ResetConsoleForTests();
    platform::SetConfigFileOverride("");
  }
  std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::string path = (dir_ / name).string();
    // Written in binary so the bytes pass through unchanged; the stream closes at the end of the
    // statement, before the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::vector<std::size_t> BlockSizes() const {
    std::vector<std::size_t> sizes;
    for (const auto& b : log_.blocks) sizes.push_back(b.size());
    return sizes;
  }

  test::TempDir tmp_{"falare-wave"};  // removed when the test object goes, after TearDown
  // Initialised after tmp_, because members are initialised in declaration order.
  std::filesystem::path dir_ = tmp_.path();
  DeviceLog log_;
};

}  // namespace falare::testing
