// The sound card through the Windows wave mapper (waveOut). The device reports finished
// blocks as MM_WOM_DONE messages to a window (CALLBACK_WINDOW); that window lives on a thread
// of its own, so that the notices arrive whatever console the program uses and never wait for
// the program's thread. Its procedure only posts each notice to the console's queue.
//
// A block's memory is freed only when both the program has released it (unprepared or closed)
// and its MM_WOM_DONE has arrived, so a late notice never points at freed memory.
#include "platform/message_queue.h"
#include "platform/wave_device.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace falare::platform {

namespace {

struct Block {
  WAVEHDR header{};
  std::vector<std::uint8_t> data;
  std::uint64_t serial = 0;
  std::int64_t tag = 0;
  bool notified = false;  // its notice was posted (or none is wanted)
  bool doneSeen = false;  // its MM_WOM_DONE arrived, or none will
  bool released = false;  // the device no longer holds it
};

// Blocks by header address, shared by the devices and the notice window; one lock for all.
std::mutex& BlocksMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
std::unordered_map<const WAVEHDR*, Block*>& Blocks() {
  static auto* blocks = new std::unordered_map<const WAVEHDR*, Block*>;
  return *blocks;
}

// Caller holds the lock.
void PostNotice(Block* b) {
  if (b->notified) return;
  b->notified = true;
  ConsoleQueue().Post({MsgWaveDone, b->serial, b->tag});
}
void FreeIfFinished(Block* b) {
  if (!b->released || !b->doneSeen) return;
  Blocks().erase(&b->header);
  delete b;
}

LRESULT CALLBACK NoticeProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == MM_WOM_DONE) {
    std::lock_guard lock(BlocksMutex());
    auto it = Blocks().find(reinterpret_cast<const WAVEHDR*>(lparam));
    if (it != Blocks().end()) {
      Block* b = it->second;
      b->doneSeen = true;
      PostNotice(b);
      FreeIfFinished(b);
    }
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

struct NoticeWindow {
  HWND hwnd = nullptr;
  HANDLE ready = nullptr;
};

DWORD WINAPI NoticeThread(LPVOID param) {
  auto* w = static_cast<NoticeWindow*>(param);
  WNDCLASSA wc{};
  wc.lpfnWndProc = NoticeProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "FalWaveNotice";
  RegisterClassA(&wc);
  w->hwnd = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            wc.hInstance, nullptr);
  SetEvent(w->ready);
  if (!w->hwnd) return 1;
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  return 0;
}

// The notice window, started once and kept until the process ends; null when it cannot be made.
HWND NoticeWindowHandle() {
  static NoticeWindow* window = [] {
    auto* w = new NoticeWindow;
    w->ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = w->ready ? CreateThread(nullptr, 0, NoticeThread, w, 0, nullptr) : nullptr;
    if (thread) {
      WaitForSingleObject(w->ready, INFINITE);
      CloseHandle(thread);
    }
    return w;
  }();
  return window->hwnd;
}

// One open waveOut handle with its format, kept between sounds. Wine (like some drivers) calls
// a block done when it has taken the block over, not when it has been heard, so a handle closed
// at the last notice cuts the end of the sound: the handle is kept open instead, and closed only
// when its position shows that everything written has been played.
// 8-bit sound is played as 16-bit: Wine fills the gaps of an 8-bit handle with zero bytes, which
// are the lowest value there, so every 8-bit sound ended in a loud click. Positions and byte
// counts stay in the caller's format.
class WinmmStream final : public IdleStream {
 public:
  WinmmStream(HWAVEOUT handle, const WaveFormat& format) : handle_(handle), format_(format) {}
  ~WinmmStream() override { CloseStream(true); }

  HWAVEOUT Handle() const { return handle_; }
  WaveFormat Format() const override { return format_; }
  bool Widens() const { return format_.bits == 8; }

  // Bytes (of the caller's format) the handle has played since it was opened or last reset.
  std::uint64_t Position() const {
    MMTIME time{};
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(handle_, &time, sizeof time) == MMSYSERR_NOERROR &&
        time.wType == TIME_BYTES)
      return Widens() ? time.u.cb / 2 : time.u.cb;
    return written_;
  }
  void Wrote(std::uint32_t bytes) { written_ += bytes; }
  void WasReset() { written_ = 0; }

  void CloseStream(bool) override {
    if (!handle_) return;
    // Wait (bounded by the sound's own length and a little more) until it has all been played.
    const std::uint64_t perSecond = std::max<std::uint32_t>(1, format_.BytesPerSecond());
    const std::uint64_t left = written_ > Position() ? written_ - Position() : 0;
    const DWORD until = GetTickCount() + static_cast<DWORD>(left * 1000 / perSecond) + 500;
    while (Position() < written_ && static_cast<LONG>(until - GetTickCount()) > 0) Sleep(10);
    waveOutReset(handle_);
    waveOutClose(handle_);
    handle_ = nullptr;
  }

 private:
  HWAVEOUT handle_;
  WaveFormat format_;
  std::uint64_t written_ = 0;  // bytes written since the handle was opened or last reset
};

class WinmmWaveDevice final : public WaveDevice {
 public:
  explicit WinmmWaveDevice(std::unique_ptr<WinmmStream> stream)
      : stream_(std::move(stream)), handle_(stream_->Handle()), serial_(NextWaveDeviceSerial()),
        start_(stream_->Position()) {
    RegisterOpenWaveDevice(this);
  }
  ~WinmmWaveDevice() override { Close(); }

  std::uint32_t Write(const std::uint8_t* data, std::uint32_t bytes, std::int64_t tag) override {
    if (bytes == 0) return WaveOk;
    std::lock_guard lock(BlocksMutex());
    if (!handle_) return WaveErrInvalHandle;
    auto* b = new Block;
    if (stream_->Widens()) {
      b->data.resize(std::size_t{bytes} * 2);
      for (std::uint32_t i = 0; i < bytes; ++i) {
        const auto v = static_cast<std::uint16_t>((data[i] - 128) * 256);
        b->data[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        b->data[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
      }
    } else {
      b->data.assign(data, data + bytes);
    }
    b->serial = serial_;
    b->tag = tag;
    b->header.lpData = reinterpret_cast<LPSTR>(b->data.data());
    b->header.dwBufferLength = static_cast<DWORD>(b->data.size());
    if (looping_) {
      b->header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
      b->header.dwLoops = 0xFFFFFFFF;
      b->notified = true;  // a looping sound gives no notice
    }
    MMRESULT r = waveOutPrepareHeader(handle_, &b->header, sizeof(WAVEHDR));
    if (r == MMSYSERR_NOERROR) {
      Blocks().emplace(&b->header, b);
      r = waveOutWrite(handle_, &b->header, sizeof(WAVEHDR));
      if (r == MMSYSERR_NOERROR) {
        blocks_.push_back(b);
        stream_->Wrote(bytes);
        return WaveOk;
      }
      Blocks().erase(&b->header);
      waveOutUnprepareHeader(handle_, &b->header, sizeof(WAVEHDR));
    }
    delete b;
    return r;
  }

  std::uint32_t Unprepare(std::int64_t tag) override {
    std::lock_guard lock(BlocksMutex());
    if (!handle_) return WaveErrInvalHandle;
    auto it = std::find_if(blocks_.begin(), blocks_.end(), [&](Block* b) { return b->tag == tag; });
    if (it == blocks_.end()) return WaveOk;
    Block* b = *it;
    if (!(b->header.dwFlags & WHDR_DONE)) return WaveErrStillPlaying;
    MMRESULT r = waveOutUnprepareHeader(handle_, &b->header, sizeof(WAVEHDR));
    if (r != MMSYSERR_NOERROR) return r;
    blocks_.erase(it);
    b->released = true;
    FreeIfFinished(b);
    return WaveOk;
  }

  void Reset() override {
    std::lock_guard lock(BlocksMutex());
    if (!handle_) return;
    ResetLocked();
    // Blocks given back by the reset are told now, oldest first; any the device still holds
    // are told when their MM_WOM_DONE comes.
    for (Block* b : blocks_)
      if (b->header.dwFlags & WHDR_DONE) PostNotice(b);
  }

  void SetLooping() override {
    std::lock_guard lock(BlocksMutex());
    looping_ = true;
  }

  std::uint32_t Close() override {
    std::unique_ptr<WinmmStream> keep;
    {
      std::lock_guard lock(BlocksMutex());
      if (!handle_) return WaveOk;
      // Sound still queued is stopped; sound all given back plays on to its end.
      bool pending = looping_;
      for (Block* b : blocks_)
        if (!(b->header.dwFlags & WHDR_DONE)) pending = true;
      if (pending) ResetLocked();
      for (Block* b : blocks_) {
        if (b->header.dwFlags & WHDR_DONE) {
          PostNotice(b);
          waveOutUnprepareHeader(handle_, &b->header, sizeof(WAVEHDR));
        }
        b->released = true;
        FreeIfFinished(b);
      }
      blocks_.clear();
      handle_ = nullptr;
      played_ = Played();
      keep = std::move(stream_);
    }
    KeepIdleStream(std::move(keep));
    UnregisterOpenWaveDevice(this);
    return WaveOk;
  }

  std::uint64_t Serial() const override { return serial_; }

  std::uint64_t BytesPlayed() const override {
    std::lock_guard lock(BlocksMutex());
    if (handle_) played_ = Played();
    return played_;
  }

 private:
  // Caller holds the lock.
  void ResetLocked() {
    played_ = Played();
    waveOutReset(handle_);
    stream_->WasReset();
    base_ = played_;
    start_ = 0;
    looping_ = false;
  }
  std::uint64_t Played() const {
    const std::uint64_t now = stream_->Position();
    return base_ + (now > start_ ? now - start_ : 0);
  }

  std::unique_ptr<WinmmStream> stream_;
  HWAVEOUT handle_;
  std::uint64_t serial_;
  std::uint64_t start_;     // the stream's position when this device began using it (or was reset)
  std::uint64_t base_ = 0;  // bytes played before the last reset
  std::vector<Block*> blocks_;  // written and not yet released, oldest first
  bool looping_ = false;
  mutable std::uint64_t played_ = 0;
};

}  // namespace

// The sound card of the wave choice "auto": the wave mapper.
std::string ChooseSdlAudioDriver() { return waveOutGetNumDevs() > 0 ? "winmm" : ""; }

std::uint32_t OpenSdlWaveDevice(const WaveFormat& format, std::unique_ptr<WaveDevice>& device,
                                std::string& error) {
  device.reset();
  if (std::uint32_t r = CheckWaveFormat(format)) return r;
  HWND notices = NoticeWindowHandle();
  if (!notices) {
    error = "cannot create the window that receives the sound card's notices";
    return WaveErrNoMem;
  }
  // 8-bit sound is opened as 16-bit (see WinmmStream).
  WaveFormat played = format;
  played.bits = 16;
  WAVEFORMATEX wf{};
  wf.wFormatTag = WAVE_FORMAT_PCM;
  wf.nChannels = played.channels;
  wf.nSamplesPerSec = played.rate;
  wf.wBitsPerSample = played.bits;
  wf.nBlockAlign = static_cast<WORD>(played.BlockAlign());
  wf.nAvgBytesPerSec = played.BytesPerSecond();
  wf.cbSize = 0;
  if (auto kept = TakeIdleStream(format)) {
    device = std::make_unique<WinmmWaveDevice>(
        std::unique_ptr<WinmmStream>(static_cast<WinmmStream*>(kept.release())));
    return WaveOk;
  }
  HWAVEOUT handle = nullptr;
  MMRESULT r = waveOutOpen(&handle, WAVE_MAPPER, &wf, reinterpret_cast<DWORD_PTR>(notices), 0,
                           CALLBACK_WINDOW | WAVE_ALLOWSYNC);
  if (r != MMSYSERR_NOERROR) {
    char text[MAXERRORLENGTH] = "";
    waveOutGetErrorTextA(r, text, sizeof text);
    error = "waveOutOpen: " + std::string(text) + " (" + std::to_string(r) + ")";
    return r;
  }
  device = std::make_unique<WinmmWaveDevice>(std::make_unique<WinmmStream>(handle, format));
  return WaveOk;
}

}  // namespace falare::platform
