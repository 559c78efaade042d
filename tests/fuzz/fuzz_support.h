// Shared pieces of the fuzz targets: a scratch directory of the process for readers that take
// a path, file writing that always changes the modification time (readers that cache by it
// must see every new input), splitting one input into several files, and a quiet program
// environment (headless console with no keys, wave output that finishes every block at once,
// message boxes swallowed).
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/console_device.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/wave_device.h"

namespace falare::fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A directory of this process, made on first use and removed when the process exits.
inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "falare-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchDir(), ec);
    });
    return std::filesystem::path(pattern);
  }();
  return dir;
}

inline std::string ScratchPath(const std::string& relative) {
  std::filesystem::path p = ScratchDir() / relative;
  std::filesystem::create_directories(p.parent_path());
  return p.string();
}

// Replaces the file's contents; each call gives it a later modification time than the last.
inline void WriteFile(const std::string& path, std::string_view bytes) {
  static long long stamp = 1000000000;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  timespec times[2] = {{++stamp, 0}, {stamp, 0}};
  ::futimens(fd, times);
  ::close(fd);
}

inline std::string ReadSourceFile(const std::string& relative) {
  std::ifstream in(std::string(FALARE_SOURCE_DIR) + "/" + relative, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fuzz: cannot read %s\n", relative.c_str());
    std::abort();
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splits an input in two: the first two bytes (little-endian) give the first part's length,
// cut to what is there; the rest is the second part.
inline std::pair<std::string_view, std::string_view> SplitTwo(std::string_view input) {
  if (input.size() < 2) return {{}, input.substr(0)};
  std::size_t first = static_cast<unsigned char>(input[0]) | (static_cast<unsigned char>(input[1]) << 8);
  input.remove_prefix(2);
  if (first > input.size()) first = input.size();
  return {input.substr(0, first), input.substr(first)};
}

// The first few lines' text before "=" (the keys an exceptions or abbreviations file defines),
// so that a target can look up what the input itself defines.
inline std::vector<std::string> LineKeys(std::string_view input, std::size_t most = 8) {
  std::vector<std::string> keys;
  while (!input.empty() && keys.size() < most) {
    std::size_t end = input.find_first_of("\r\n");
    std::string_view line = input.substr(0, end);
    std::size_t eq = line.find('=');
    if (eq != std::string_view::npos && eq > 0 && eq <= 64) keys.emplace_back(line.substr(0, eq));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return keys;
}

// A wave device that hands every block back at once: sound goes nowhere and costs no time.
class InstantWaveDevice final : public platform::WaveDevice {
 public:
  InstantWaveDevice() : serial_(platform::NextWaveDeviceSerial()) {}
  std::uint32_t Write(const std::uint8_t*, std::uint32_t, std::int64_t tag) override {
    platform::ConsoleQueue().Post({platform::MsgWaveDone, serial_, tag});
    return 0;
  }
  std::uint32_t Unprepare(std::int64_t) override { return 0; }
  void Reset() override {}
  void SetLooping() override {}
  std::uint32_t Close() override { return 0; }
  std::uint64_t Serial() const override { return serial_; }
  std::uint64_t BytesPlayed() const override { return 0; }

 private:
  std::uint64_t serial_;
};

// Headless console without keys, instant wave output, silent message boxes. Call once.
inline void QuietProgram() {
  ResetConsoleForTests();
  SetConsoleDevice(platform::MakeHeadlessConsole({}));
  platform::SetWaveDeviceFactory([](const platform::WaveFormat& format, std::unique_ptr<platform::WaveDevice>& d) {
    if (std::uint32_t r = platform::CheckWaveFormat(format)) return r;
    d = std::make_unique<InstantWaveDevice>();
    return std::uint32_t{0};
  });
  platform::SetMessageBoxHandler([](std::string_view, std::string_view) {});
}

}  // namespace falare::fuzz
