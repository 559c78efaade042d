// Wave devices without a sound card: "null" discards the sound, "file" appends it to one WAV
// file. Both consume their blocks in real time on a pacing thread of their own, so that blocks
// come back when a sound card would have played them; a file device that is told not to keep
// the pace writes its blocks as fast as they come.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/wave_block_queue.h"
#include "platform/wave_device.h"

namespace falare::platform {

namespace {

// ---- The WAV file of the file device: one per run; its format is that of the first sound,
// later sounds in other formats are converted to it.

struct WaveFileState {
  std::mutex mutex;
  std::FILE* file = nullptr;
  bool formatKnown = false;
  WaveFormat format{11025, 16, 1};
  std::uint64_t dataBytes = 0;
};

WaveFileState& File() {
  static WaveFileState* state = new WaveFileState;  // lives until the process ends
  return *state;
}

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

constexpr std::uint64_t kMaxWaveData = 0xFFFFFFFFull - 36;

// Caller holds the mutex.
void WriteHeaderLocked(WaveFileState& s) {
  if (!s.file) return;
  std::uint8_t h[44];
  auto size = static_cast<std::uint32_t>(std::min(s.dataBytes, kMaxWaveData));
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, size + 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, s.format.channels);
  Put32(h + 24, s.format.rate);
  Put32(h + 28, s.format.BytesPerSecond());
  Put16(h + 32, s.format.BlockAlign());
  Put16(h + 34, s.format.bits);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, size);
  std::fseek(s.file, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, s.file);
  std::fseek(s.file, 0, SEEK_END);
  std::fflush(s.file);
}

void AppendToWaveFile(const std::uint8_t* data, std::size_t n) {
  WaveFileState& s = File();
  std::lock_guard lock(s.mutex);
  if (!s.file || s.dataBytes + n > kMaxWaveData) return;
  std::fwrite(data, 1, n, s.file);
  s.dataBytes += n;
}

// Streams sound of one format into another: channels mixed or doubled, bits widened or
// narrowed, the rate changed by linear interpolation. Partial frames wait for the next block.
class Converter {
 public:
  Converter(const WaveFormat& in, const WaveFormat& out) : in_(in), out_(out) {}

  void Convert(const std::uint8_t* data, std::size_t n, std::vector<std::uint8_t>& result) {
    result.clear();
    partial_.insert(partial_.end(), data, data + n);
    const std::size_t align = in_.BlockAlign();
    std::size_t whole = partial_.size() / align * align;
    for (std::size_t i = 0; i < whole; i += align) {
      float l = Sample(&partial_[i]);
      float r = in_.channels == 2 ? Sample(&partial_[i + in_.bits / 8]) : l;
      frames_.push_back({l, r});
    }
    partial_.erase(partial_.begin(), partial_.begin() + static_cast<std::ptrdiff_t>(whole));
    const double step = static_cast<double>(in_.rate) / out_.rate;
    while (frames_.size() >= 2 && pos_ + 1 < static_cast<double>(frames_.size())) {
      auto k = static_cast<std::size_t>(pos_);
      double f = pos_ - k;
      float l = static_cast<float>(frames_[k][0] * (1 - f) + frames_[k + 1][0] * f);
      float r = static_cast<float>(frames_[k][1] * (1 - f) + frames_[k + 1][1] * f);
      if (out_.channels == 1) {
        Emit((l + r) / 2, result);
      } else {
        Emit(l, result);
        Emit(r, result);
      }
      pos_ += step;
    }
    // Keep the frame the next output starts from.
    auto drop = std::min(static_cast<std::size_t>(pos_), frames_.size() ? frames_.size() - 1 : 0);
    frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(drop));
    pos_ -= static_cast<double>(drop);
  }

 private:
  float Sample(const std::uint8_t* p) const {
    if (in_.bits == 8) return (p[0] - 128) / 128.0f;
    return static_cast<std::int16_t>(p[0] | (p[1] << 8)) / 32768.0f;
  }
  void Emit(float v, std::vector<std::uint8_t>& out) const {
    v = std::max(-1.0f, std::min(v, 32767.0f / 32768.0f));
    if (out_.bits == 8) {
      long s = std::clamp(std::lround(v * 128) + 128, 0L, 255L);
      out.push_back(static_cast<std::uint8_t>(s));
    } else {
      auto s = static_cast<std::int16_t>(std::lround(v * 32768));
      out.push_back(static_cast<std::uint8_t>(s & 0xFF));
      out.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
  }

  WaveFormat in_, out_;
  std::vector<std::uint8_t> partial_;
  std::vector<std::array<float, 2>> frames_;
  double pos_ = 0;
};

// Whether the file device keeps a card's pace (see SetWaveFilePaced).
std::atomic<bool> filePaced{true};

// ---- The paced device.

class PacedWaveDevice final : public WaveDevice {
 public:
  // `played` is the format the device consumes at; with `toFile`, written sound goes to the WAV
  // file (converted from `given` when that differs).
  PacedWaveDevice(const WaveFormat& given, const WaveFormat& played, bool toFile)
      : played_(played), toFile_(toFile), serial_(NextWaveDeviceSerial()),
        queue_(serial_, played.bits == 8 ? 128 : 0) {
    if (toFile_ && !(given == played)) converter_.emplace(given, played);
  }

  ~PacedWaveDevice() override { Close(); }

  void Start() {
    thread_ = std::thread(&PacedWaveDevice::Run, this);
    RegisterOpenWaveDevice(this);
  }

  std::uint32_t Write(const std::uint8_t* data, std::uint32_t bytes, std::int64_t tag) override {
    if (closed_) return WaveErrInvalHandle;
    if (converter_) {
      converter_->Convert(data, bytes, converted_);
      // A block too short to give one converted frame still comes back as a block.
      if (converted_.empty()) converted_.assign(played_.BlockAlign(), played_.bits == 8 ? 128 : 0);
      queue_.Push(converted_.data(), static_cast<std::uint32_t>(converted_.size()), tag);
    } else {
      queue_.Push(data, bytes, tag);
    }
    std::lock_guard lock(mutex_);
    wake_.notify_one();
    return WaveOk;
  }

  std::uint32_t Unprepare(std::int64_t tag) override {
    if (closed_) return WaveErrInvalHandle;
    return queue_.Holds(tag) ? WaveErrStillPlaying : WaveOk;
  }

  void Reset() override { queue_.ResetAll(); }

  void SetLooping() override { queue_.SetLooping(true); }

  std::uint32_t Close() override {
    // Two threads closing at once must not both join the pacing thread.
    std::lock_guard closing(closeMutex_);
    if (closed_) return WaveOk;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
    queue_.ResetAll();
    closed_ = true;
    UnregisterOpenWaveDevice(this);
    if (toFile_) FinishWaveFile();
    return WaveOk;
  }

  std::uint64_t Serial() const override { return serial_; }
  std::uint64_t BytesPlayed() const override { return queue_.Played(); }

 private:
  void Run() {
    using Clock = std::chrono::steady_clock;
    const std::uint32_t align = played_.BlockAlign();
    const std::uint32_t perSecond = played_.BytesPerSecond();
    // Sound is taken in pieces of about 20 ms, whole frames.
    std::size_t chunk = std::max<std::size_t>(align, perSecond / 50 / align * align);
    std::vector<std::uint8_t> buffer(chunk);
    std::unique_lock lock(mutex_);
    Clock::time_point clock{};
    bool running = false;
    while (!stop_) {
      if (queue_.Empty()) {
        running = false;
        wake_.wait(lock, [&] { return stop_ || !queue_.Empty(); });
        continue;
      }
      if (!running) {
        clock = Clock::now();
        running = true;
      }
      lock.unlock();
      std::size_t got = queue_.Fill(buffer.data(), chunk);
      if (got > 0 && toFile_) AppendToWaveFile(buffer.data(), got);
      lock.lock();
      if (toFile_ && !filePaced) continue;
      clock += std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(static_cast<double>(got) / perSecond));
      wake_.wait_until(lock, clock, [&] { return stop_; });
    }
  }

  WaveFormat played_;
  bool toFile_;
  std::uint64_t serial_;
  WaveBlockQueue queue_;
  std::optional<Converter> converter_;
  std::vector<std::uint8_t> converted_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::mutex closeMutex_;
  std::atomic<bool> closed_{false};
};

}  // namespace

bool StartWaveFile(const std::string& path, std::string& error) {
  WaveFileState& s = File();
  std::lock_guard lock(s.mutex);
  if (s.file) {
    WriteHeaderLocked(s);
    std::fclose(s.file);
    s.file = nullptr;
  }
  s.file = std::fopen(path.c_str(), "wb+");
  if (!s.file) {
    error = "cannot create the sound file " + path + ": " + std::strerror(errno);
    return false;
  }
  s.formatKnown = false;
  s.format = WaveFormat{11025, 16, 1};
  s.dataBytes = 0;
  WriteHeaderLocked(s);
  return true;
}

void SetWaveFilePaced(bool paced) { filePaced = paced; }

void FinishWaveFile() {
  WaveFileState& s = File();
  std::lock_guard lock(s.mutex);
  WriteHeaderLocked(s);
}

std::uint32_t OpenNullWaveDevice(const WaveFormat& format, std::unique_ptr<WaveDevice>& device) {
  device.reset();
  if (std::uint32_t r = CheckWaveFormat(format)) return r;
  auto d = std::make_unique<PacedWaveDevice>(format, format, false);
  d->Start();
  device = std::move(d);
  return WaveOk;
}

std::uint32_t OpenFileWaveDevice(const WaveFormat& format, std::unique_ptr<WaveDevice>& device) {
  device.reset();
  if (std::uint32_t r = CheckWaveFormat(format)) return r;
  WaveFormat fileFormat;
  {
    WaveFileState& s = File();
    std::lock_guard lock(s.mutex);
    if (!s.file) return WaveErrNoDriver;
    if (!s.formatKnown) {
      s.formatKnown = true;
      s.format = format;
      WriteHeaderLocked(s);
    }
    fileFormat = s.format;
  }
  auto d = std::make_unique<PacedWaveDevice>(format, fileFormat, true);
  d->Start();
  device = std::move(d);
  return WaveOk;
}

}  // namespace falare::platform
