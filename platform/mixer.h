// The mixer: what the mixer program needs of the machine's volume controls. The machine offers
// mixer devices, numbered from 0; each has a name and a number of destination lines (the
// playback mix, the recording mix, an output or input device). A destination line has source
// lines (what is mixed into it). Every line, destination or source, has a name, a line
// identifier, a number of channels and controls. A control has an identifier, a type (a class
// and units), a name, bounds and, for list controls, a number of items. Values are read and
// written per channel (value controls) or per item (the flags of a list control).
//
// Every call answers 0 (MixerOk) or an error code and never waits without a bound: a device
// that disappears or a sound server that dies is an error, not a hang. Texts are Windows-1252.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace falare::platform {

// Result codes, numbered as the multimedia system numbers them.
enum MixerResult : std::uint32_t {
  MixerOk = 0,
  MixerErrError = 1,          // unspecified failure (also: the server did not answer in time)
  MixerErrBadDeviceId = 2,    // no mixer device with that number
  MixerErrInvalHandle = 5,    // the mixer is closed
  MixerErrNoDriver = 6,       // the device or its sound server is gone
  MixerErrNoMem = 7,
  MixerErrNotSupported = 8,   // the control cannot do that (e.g. item names of a value control)
  MixerErrInvalParam = 11,    // wrong number of channels or items
  MixerErrInvalLine = 1024,   // no such line (or it cannot be read)
  MixerErrInvalControl = 1025,
  MixerErrInvalValue = 1026,  // the device refused the value
};

// Control type: class (bits 28..31) and units (bits 16..23).
inline constexpr std::uint32_t kMixerClassMask = 0xF0000000u;
inline constexpr std::uint32_t kMixerClassCustom = 0x00000000u;
inline constexpr std::uint32_t kMixerClassMeter = 0x10000000u;
inline constexpr std::uint32_t kMixerClassSwitch = 0x20000000u;
inline constexpr std::uint32_t kMixerClassNumber = 0x30000000u;
inline constexpr std::uint32_t kMixerClassSlider = 0x40000000u;
inline constexpr std::uint32_t kMixerClassFader = 0x50000000u;
inline constexpr std::uint32_t kMixerClassTime = 0x60000000u;
inline constexpr std::uint32_t kMixerClassList = 0x70000000u;

inline constexpr std::uint32_t kMixerUnitsMask = 0x00FF0000u;
inline constexpr std::uint32_t kMixerUnitsCustom = 0x00000000u;
inline constexpr std::uint32_t kMixerUnitsBoolean = 0x00010000u;
inline constexpr std::uint32_t kMixerUnitsSigned = 0x00020000u;
inline constexpr std::uint32_t kMixerUnitsUnsigned = 0x00030000u;
inline constexpr std::uint32_t kMixerUnitsDecibels = 0x00040000u;
inline constexpr std::uint32_t kMixerUnitsPercent = 0x00050000u;

// A mixer device as offered (before opening).
struct MixerCaps {
  std::string name;               // Windows-1252
  std::uint32_t destinations = 0;
};

// A destination line or a source line of a destination.
struct MixerLine {
  std::uint32_t destination = 0;  // index of the destination line
  std::uint32_t source = 0;       // index of the source line (meaningless for a destination)
  std::uint32_t lineId = 0;       // names the line in GetLineControls, the same while the
                                  // line exists whatever comes or goes around it; 0 names none
  std::string name;               // Windows-1252
  std::uint32_t channels = 1;     // the most channels any of its controls has
  std::uint32_t connections = 0;  // source lines of a destination; 0 for a source line
  std::uint32_t controls = 0;     // number of controls
};

struct MixerControl {
  std::uint32_t controlId = 0;    // names the control in the detail calls
  std::uint32_t type = 0;         // class | units
  std::uint32_t multipleItems = 0;  // items of a list control; 0 for value controls
  std::string name;               // Windows-1252
  std::int32_t minimum = 0;       // bounds of the values
  std::int32_t maximum = 0;
  std::uint32_t Class() const { return type & kMixerClassMask; }
  std::uint32_t Units() const { return type & kMixerUnitsMask; }
};

// A value request, shared by reads and writes. For a value control, `multipleItems` is 0 and
// `values` holds `channels` values: one per channel, or, with channels = 1, one value standing
// for every channel (a read answers the loudest channel, a write sets every channel). For a
// list control, `channels` is 1, `multipleItems` the control's number of items, and `values`
// one flag per item (1 = selected); item names come in `listTexts`.
struct MixerControlDetails {
  std::uint32_t controlId = 0;
  std::uint32_t channels = 1;
  std::uint32_t multipleItems = 0;
  std::vector<std::int32_t> values;
  std::vector<std::string> listTexts;  // Windows-1252
};

enum class MixerDetails {
  Value,     // per-channel values or item flags
  ListText,  // item names of a list control
};

// An open mixer device.
class MixerDevice {
 public:
  virtual ~MixerDevice() = default;
  // Destination line by index (0 .. destinations - 1).
  virtual std::uint32_t GetDestination(std::uint32_t destination, MixerLine& line) = 0;
  // Source line `source` (0 .. connections - 1) of a destination.
  virtual std::uint32_t GetSource(std::uint32_t destination, std::uint32_t source,
                                  MixerLine& line) = 0;
  // Every control of a line, in order.
  virtual std::uint32_t GetLineControls(std::uint32_t lineId,
                                        std::vector<MixerControl>& controls) = 0;
  // Reads values or item names into `details` (values and listTexts are resized).
  virtual std::uint32_t GetControlDetails(MixerControlDetails& details, MixerDetails what) = 0;
  // Writes the values or item flags of `details`.
  virtual std::uint32_t SetControlDetails(const MixerControlDetails& details) = 0;
};

// One device a backend offers; the selector keeps a list of them.
class MixerEntry {
 public:
  virtual ~MixerEntry() = default;
  virtual std::uint32_t GetCaps(MixerCaps& caps) = 0;
  virtual std::uint32_t Open(std::unique_ptr<MixerDevice>& mixer) = 0;
};
using MixerList = std::vector<std::shared_ptr<MixerEntry>>;

// Chooses which mixers the program is offered:
//   "auto"          the sound server's device (when a server answers), then the ALSA cards;
//   "pulse"         the PulseAudio (or PipeWire) server's device;
//   "alsa"          the ALSA cards; with no card, ALSA's default device when it has controls;
//   "alsa:NAME"     the ALSA mixer device NAME (e.g. "default", "pulse", "hw:0");
//   "virtual:FILE"  the mixers described by a JSON file.
// On Windows the machine's choices are instead:
//   "auto"          the audio endpoints through Core Audio, else (before Vista) "winmm";
//   "coreaudio"     the audio endpoints through Core Audio;
//   "winmm"         the multimedia mixer devices.
// False, with a message, for an unknown choice or a virtual file that cannot be read.
bool SetMixerChoice(std::string_view choice, std::string* error = nullptr);
std::string MixerChoice();
// The choices above as the command line's help shows them ("auto|pulse|...").
const char* MixerChoicesForHelp();

// Lists the devices of the current choice afresh and answers their number.
std::uint32_t MixerGetNumDevs();
// Name and destinations of device `id` of the last listing.
std::uint32_t MixerGetDevCaps(std::uint32_t id, MixerCaps& caps);
// Opens device `id` of the last listing.
std::uint32_t MixerOpen(std::uint32_t id, std::unique_ptr<MixerDevice>& mixer);

// For implementations of lists where exactly one item is selected (ports, enumerated items):
// the item a write of `flags` selects while item `current` is selected: the only flagged item,
// or, when the current item is still flagged beside one other, that other. -1 when the flags
// select no single item or hold a value other than 0 and 1.
int SelectedListItem(const std::vector<std::int32_t>& flags, int current);

// The backends' listings. `server` empty means the default server (PULSE_SERVER or the
// user's); `timeoutMs` bounds every wait on the server.
MixerList ListPulseMixers(const std::string& server = {}, int timeoutMs = 2000);
// The sound server's mixer name from the server name and version libpulse reports:
// "Servidor de som PipeWire" when either names PipeWire ("PulseAudio (on PipeWire 0.3.65)"),
// else "Servidor de som PulseAudio". Windows-1252, without the version, which would be spelt.
std::string PulseServerLabel(std::string_view serverName, std::string_view serverVersion);
// A sound server device's name as listed: its description first (so that a menu's initials
// still find it), then whether it is an output ("saída") or an input ("entrada"), and "padrão"
// for the server's default: "Built-in Audio Analog Stereo saída padrão" (no punctuation, which
// would be spoken). Windows-1252.
std::string PulseDeviceLabel(std::string_view description, bool output, bool isDefault);
// An item of a device's list of ports (`port`) or of its card's profiles: the description,
// and, when it cannot be used now, " desconectado" (a port unplugged) or " indisponível".
std::string PulseChoiceLabel(std::string_view description, bool available, bool port);
// Each ALSA card; with `defaultWhenNoCard`, ALSA's default device when there is no card.
// `timeoutMs` bounds every call (a plugin may wait on a sound server that does not answer).
MixerList ListAlsaMixers(bool defaultWhenNoCard, int timeoutMs = 2000);
// One ALSA mixer device by name ("default", "pulse", "hw:0").
MixerList ListAlsaMixerNamed(const std::string& device, int timeoutMs = 2000);
// Windows: every active audio endpoint through Core Audio, one device each (Vista and later).
MixerList ListCoreAudioMixers();
// Windows: the multimedia mixer devices (winmm), which control the sound card itself only on
// systems before Vista.
MixerList ListWinmmMixers();
// The mixers of a JSON file; empty with a message when the file cannot be used.
MixerList ListVirtualMixers(const std::string& path, std::string* error);

}  // namespace falare::platform
