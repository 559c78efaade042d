// A fresh headless console, wave output, front-end and speech log for every test, with a
// FALARE.INI of its own whose letters directory holds small recordings made here.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/console_device.h"
#include "platform/message_queue.h"
#include "platform/paths.h"
#include "platform/wave_device.h"
#include "speech/engines/wave_output_internal.h"
#include "speech/frontend/speech.h"
#include "speech/frontend/speech_log.h"
#include "tests/support/temp_dir.h"

namespace falare::testing {

// Counts what reaches the sound device. Without an inner device every block is given back at
// once (no pacing); with one, blocks go on to it and it paces them.
struct DeviceRecord {
  std::vector<std::uint32_t> blocks;
  int opened = 0;
  int resets = 0;
  std::function<void()> onFirstWrite;
};

class SpyWaveDevice final : public platform::WaveDevice {
 public:
  SpyWaveDevice(DeviceRecord& record, std::unique_ptr<platform::WaveDevice> inner)
      : record_(record), inner_(std::move(inner)), serial_(platform::NextWaveDeviceSerial()) {}
  std::uint32_t Write(const std::uint8_t* data, std::uint32_t bytes, std::int64_t tag) override {
    const bool first = record_.blocks.empty();
    record_.blocks.push_back(bytes);
    if (first && record_.onFirstWrite) record_.onFirstWrite();
    if (inner_) return inner_->Write(data, bytes, tag);
    platform::ConsoleQueue().Post({platform::MsgWaveDone, serial_, tag});
    return 0;
  }
  std::uint32_t Unprepare(std::int64_t tag) override { return inner_ ? inner_->Unprepare(tag) : 0; }
  void Reset() override {
    ++record_.resets;
    if (inner_) inner_->Reset();
  }
  std::uint32_t Close() override { return inner_ ? inner_->Close() : 0; }
  void SetLooping() override {
    if (inner_) inner_->SetLooping();
  }
  std::uint64_t Serial() const override { return inner_ ? inner_->Serial() : serial_; }
  std::uint64_t BytesPlayed() const override { return inner_ ? inner_->BytesPlayed() : 0; }

 private:
  DeviceRecord& record_;
  std::unique_ptr<platform::WaveDevice> inner_;
  std::uint64_t serial_;
};

// An 8-bit mono 11025 Hz WAV file with `dataBytes` bytes of a quiet square wave.
inline void WriteWav(const std::filesystem::path& path, std::uint32_t dataBytes) {
  std::vector<std::uint8_t> image(44 + dataBytes);
  InitWaveHeader(image.data(), static_cast<std::int32_t>(dataBytes), 11025, 8, 1);
  for (std::uint32_t i = 0; i < dataBytes; ++i) image[44 + i] = (i / 20) % 2 ? 140 : 116;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                              static_cast<std::streamsize>(image.size()));
}

class SpeechTest : public ::testing::Test {
 protected:
  void SetUp() override {
    letters_ = dir_ / "letras";
    messages_ = dir_ / "mensagens";
    std::filesystem::create_directories(letters_);
    std::filesystem::create_directories(messages_);
    ini_ = (dir_ / "FALARE.INI").string();
    WriteIni("");
    platform::SetConfigFileOverride(ini_);
    ResetConsoleForTests();
    SetConsoleDevice(platform::MakeHeadlessConsole({}));
    ASSERT_TRUE(platform::SetWaveDeviceChoice("null"));
    platform::SetWaveDeviceFactory(nullptr);
    ResetWaveOutputForTests();
    ResetSpeechForTests();
    log_ = (dir_ / "speech.log").string();
    OpenSpeechLog(log_);
  }

  void TearDown() override {
    StopWave();
    platform::SetWaveDeviceFactory(nullptr);
    ResetWaveOutputForTests();
    ResetSpeechForTests();
    ResetConsoleForTests();
    platform::SetConfigFileOverride("");
    OpenSpeechLog("/dev/null");
  }

  // FALARE.INI: the letters directory of this test, then `extra` lines.
  void WriteIni(const std::string& extra) {
    std::ofstream(ini_, std::ios::trunc) << "[TRADUTOR]\nDIRLETRAS=" << letters_.string() << "/\n"
                                         << extra;
    std::filesystem::last_write_time(
        ini_, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++stamp_));
  }

  void StartSpeech() { InitSpeech(1, messages_.string()); }

  // Recordings in the letters directory, `bytes` of sound each.
  void MakeLetters(const std::vector<std::string>& names, std::uint32_t bytes = 110) {
    for (const auto& n : names) WriteWav(letters_ / (n + ".wav"), bytes);
  }
  // Every character file _32 .. _126, the number words and the time words.
  void MakeAllRecordings(std::uint32_t bytes = 110) {
    for (int c = 32; c < 127; ++c) MakeLetters({"_" + std::to_string(c)}, bytes);
    MakeLetters({"_bilhao", "_bilhoes", "_cem",     "_cento",   "_cinco",   "_cinquen", "_dez",
                 "_dezenov", "_dezeset", "_dezesse", "_dezoito", "_dois",    "_duas",    "_doze",
                 "_duzento", "_e",       "_mil",     "_milhao",  "_milhoes", "_nove",    "_novecen",
                 "_noventa", "_oitenta", "_oito",    "_oitocen", "_onze",    "_quarent", "_quatorz",
                 "_quatro",  "_quatroc", "_quinhen", "_quinze",  "_seis",    "_seiscen", "_sessent",
                 "_sete",    "_setecen", "_setenta", "_tres",    "_treze",   "_trezent", "_trilhao",
                 "_trilhoe", "_trinta",  "_um",      "_uma",     "_vinte",   "_zero",    "_MENOS",
                 "_hora",    "_horas",   "_minuto",  "_minutos", "_primeir", "_de",      "_Domingo",
                 "_Segunda", "_Terca",   "_Quarta",  "_Quinta",  "_Sexta",   "_Sabado",  "_Janeiro",
                 "_Feverei", "_Marco",   "_Abril",   "_Maio",    "_Junho",   "_Julho",   "_Agosto",
                 "_Setembr", "_Outubro", "_Novembr", "_Dezembr"},
                bytes);
  }

  // Routes wave output through a SpyWaveDevice; `paced` keeps the null device behind it.
  void SpyOnDevice(bool paced) {
    platform::SetWaveDeviceFactory(
        [this, paced](const platform::WaveFormat& f, std::unique_ptr<platform::WaveDevice>& d) {
          std::unique_ptr<platform::WaveDevice> inner;
          if (paced)
            if (std::uint32_t r = platform::OpenNullWaveDevice(f, inner)) return r;
          ++device_.opened;
          d = std::make_unique<SpyWaveDevice>(device_, std::move(inner));
          return std::uint32_t{0};
        });
  }

  // The speech log without time stamps, from the `from`-th item on.
  std::vector<std::string> Logged(std::size_t from = 0) {
    std::ifstream in(log_);
    std::vector<std::string> items;
    for (std::string line; std::getline(in, line);) {
      std::size_t space = line.find(' ');
      items.push_back(space == std::string::npos ? line : line.substr(space + 1));
    }
    if (from > items.size()) from = items.size();
    return {items.begin() + static_cast<std::ptrdiff_t>(from), items.end()};
  }

  test::TempDir tmp_{"falare-speech"};  // removed when the test object goes, after TearDown
  std::filesystem::path dir_ = tmp_.path(), letters_, messages_;
  std::string ini_, log_;
  int stamp_ = 0;
  DeviceRecord device_;
};

// "file: NAME.wav" for each name.
inline std::vector<std::string> Files(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& n : names) out.push_back("file: " + n + ".wav");
  return out;
}

}  // namespace falare::testing
