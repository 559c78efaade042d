// The wave device: what wave output needs of the sound card. A device is opened with a PCM
// format, takes blocks one after another (played as one continuous byte stream), and reports
// every finished block by posting MsgWaveDone to the console's queue, with wparam = the
// device's serial number and lparam = the block's tag. Reset gives every queued block back at
// once, each with its notice, before it returns. Closing stops the sound; blocks still queued
// are given back first. Devices never call into the program: their threads only post.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace falare::platform {

// Result codes, numbered as the multimedia system numbers them.
enum WaveResult : std::uint32_t {
  WaveOk = 0,
  WaveErrError = 1,          // unspecified failure
  WaveErrAllocated = 4,      // the device is busy
  WaveErrInvalHandle = 5,    // the device is not open
  WaveErrNoDriver = 6,       // no device can be opened
  WaveErrNoMem = 7,
  WaveErrBadFormat = 32,     // the format cannot be played
  WaveErrStillPlaying = 33,  // the block is still queued
};

struct WaveFormat {
  std::uint32_t rate = 11025;   // samples per second
  std::uint16_t bits = 8;       // 8 (unsigned) or 16 (signed, little-endian)
  std::uint16_t channels = 1;   // 1 or 2
  std::uint32_t BlockAlign() const { return channels * (bits / 8u); }
  std::uint32_t BytesPerSecond() const { return BlockAlign() * rate; }
  bool operator==(const WaveFormat&) const = default;
};

// WaveErrBadFormat unless the format is 8/16-bit, mono/stereo, 100..384000 Hz.
std::uint32_t CheckWaveFormat(const WaveFormat& format);

class WaveDevice {
 public:
  virtual ~WaveDevice() = default;
  // Queues a copy of the block (any length >= 1); its notice carries `tag`.
  virtual std::uint32_t Write(const std::uint8_t* data, std::uint32_t bytes, std::int64_t tag) = 0;
  // Releases a finished block: 0, or WaveErrStillPlaying while it is queued,
  // WaveErrInvalHandle once the device is closed.
  virtual std::uint32_t Unprepare(std::int64_t tag) = 0;
  // Gives back every queued block at once, each with its notice.
  virtual void Reset() = 0;
  // Stops and releases the sound card; later calls do nothing.
  virtual std::uint32_t Close() = 0;
  // The one block written plays in a loop until Reset or Close, and no notices are posted
  // (the console's signal tones). Call before the Write.
  virtual void SetLooping() = 0;
  // Serial number carried in wparam of this device's notices.
  virtual std::uint64_t Serial() const = 0;
  // Bytes consumed by the sound card so far (any thread).
  virtual std::uint64_t BytesPlayed() const = 0;
};

// Chooses where wave output goes: "auto" (the sound card through SDL, else null with a notice
// on standard error), "null" (discards, paced like a card) or "file:PATH" (one WAV file for the
// whole run, paced like a card). False, with a message, for an unknown choice or a file that
// cannot be created. The default is "auto".
bool SetWaveDeviceChoice(std::string_view choice, std::string* error = nullptr);
std::string WaveDeviceChoice();

// Opens a device of the current choice with the format: 0 and the device, or an error code.
std::uint32_t WaveOutOpen(const WaveFormat& format, std::unique_ptr<WaveDevice>& device);

// Opens a device for a looping sound: the sound card when the choice is "auto" and one can be
// opened, else a null device (a file records only wave output).
std::uint32_t WaveOutOpenForLoop(const WaveFormat& format, std::unique_ptr<WaveDevice>& device);

// Replaces how WaveOutOpen opens devices (tests); an empty function restores the choice.
using WaveDeviceFactory =
    std::function<std::uint32_t(const WaveFormat&, std::unique_ptr<WaveDevice>&)>;
void SetWaveDeviceFactory(WaveDeviceFactory factory);

// The implementations behind the choice (also used by the looping tones).
std::uint32_t OpenSdlWaveDevice(const WaveFormat& format, std::unique_ptr<WaveDevice>& device,
                                std::string& error);
std::uint32_t OpenNullWaveDevice(const WaveFormat& format, std::unique_ptr<WaveDevice>& device);
std::uint32_t OpenFileWaveDevice(const WaveFormat& format, std::unique_ptr<WaveDevice>& device);
// Creates (truncates) the WAV file the file device writes into; false with a message.
bool StartWaveFile(const std::string& path, std::string& error);
// Writes the WAV header of the file device's file to match what was played (also at exit).
void FinishWaveFile();
// Whether the file device keeps the pace of a card (the default: the program recording its
// sound runs as in real use, keys stop sounds midway). A tool that only writes a file turns it
// off: blocks are then written and given back as fast as they come.
void SetWaveFilePaced(bool paced);

// Whether a sound server or sound card looks reachable, and the SDL audio driver to use
// ("" when none); honours SDL_AUDIODRIVER when set.
std::string ChooseSdlAudioDriver();

// Ends all sound in a defined order: the looping sounds' worker first, then every wave device
// still open, then the streams kept open, then the WAV file's header. The end of the process does it by itself (once a
// device was opened); the program's own exit paths call it before they close the console.
// Devices opened afterwards work as usual.
void CloseAllWaveDevices();

// Sound streams kept open between sounds. A device of the sound card does not give its stream
// back to the system when it is closed: the stream is kept, playing silence, for the next device
// of the same format, so that a new sound starts without opening a stream (which takes from a few
// to tens of milliseconds on a sound server, and much longer on an idle virtual sink), and pieces
// played one after another follow without a gap. A stream nobody used for IdleStreamSeconds is
// closed by a thread of its own; all are closed at the end (after the devices, see above).
class IdleStream {
 public:
  virtual ~IdleStream() = default;
  virtual WaveFormat Format() const = 0;
  // Gives the stream back to the system. `atEnd`: the program ends, so the sound it still holds
  // is let out first (bounded); otherwise it has long been quiet.
  virtual void CloseStream(bool atEnd) = 0;
};
inline constexpr int IdleStreamSeconds = 5;
// Keeps a stream for later (starts the closing thread when needed).
void KeepIdleStream(std::unique_ptr<IdleStream> stream);
// A kept stream of this format, or null.
std::unique_ptr<IdleStream> TakeIdleStream(const WaveFormat& format);
// Closes every kept stream now (also done by CloseAllWaveDevices).
void CloseIdleStreams();
// How many streams are kept (tests).
int IdleStreamCount();

// For implementations: a new serial number, and the list of open devices that the end of
// the process closes (so that no device thread outlives the program's state).
// CloseWaveDevicesAtExit makes sure the exit hook is installed; call it before starting a
// thread that will own a device.
void CloseWaveDevicesAtExit();
std::uint64_t NextWaveDeviceSerial();
void RegisterOpenWaveDevice(WaveDevice* device);
void UnregisterOpenWaveDevice(WaveDevice* device);

}  // namespace falare::platform
