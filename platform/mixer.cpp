// Choosing which mixers the program is offered, and numbering them for the program.
#include "platform/mixer.h"

#include <algorithm>
#include <mutex>

namespace falare::platform {

namespace {

// Guarded by its mutex; `listed` is emptied whenever the choice changes, so numbers from an older
// listing answer MixerErrBadDeviceId until MixerGetNumDevs lists again.
struct SelectorState {
  std::mutex mutex;
  std::string choice = "auto";
  MixerList listed;  // the last listing; device numbers index it
};

SelectorState& State() {
  static SelectorState* state = new SelectorState;  // lives until the process ends
  return *state;
}

#ifdef _WIN32
// Windows: the endpoints through Core Audio; where Core Audio is missing (before Vista), the
// multimedia mixer, which there still controls the sound card.
MixerList ListChoice(const std::string& choice) {
  // Core Audio endpoints come first; winmm is used only when Core Audio lists none.
  if (choice == "auto") {
    MixerList list = ListCoreAudioMixers();
    return list.empty() ? ListWinmmMixers() : list;
  }
  if (choice == "coreaudio") return ListCoreAudioMixers();
  if (choice == "winmm") return ListWinmmMixers();
  // The prefix is 8 characters: "virtual:mix.json" gives the path "mix.json".
  if (choice.rfind("virtual:", 0) == 0) return ListVirtualMixers(choice.substr(8), nullptr);
  return {};
}

// Choices starting with "virtual:" never reach here, because SetMixerChoice checks them first by
// reading the file.
bool KnownChoice(const std::string& choice, std::string* error) {
  if (choice == "auto" || choice == "coreaudio" || choice == "winmm") return true;
  if (error) *error = "mixer desconhecido: " + choice + " (use auto, coreaudio, winmm ou virtual:ARQUIVO)";
  return false;
}

constexpr const char* kChoices = "auto|coreaudio|winmm|virtual:ARQUIVO";
#else
MixerList ListChoice(const std::string& choice) {
  // The sound server's devices first, then each ALSA card; with false, ALSA's default device is
  // not added when no card exists.
  if (choice == "auto") {
    MixerList list = ListPulseMixers();
    for (auto& e : ListAlsaMixers(false)) list.push_back(std::move(e));
    return list;
  }
  if (choice == "pulse") return ListPulseMixers();
  if (choice == "alsa") return ListAlsaMixers(true);
  if (choice.rfind("alsa:", 0) == 0) return ListAlsaMixerNamed(choice.substr(5));
  if (choice.rfind("virtual:", 0) == 0) return ListVirtualMixers(choice.substr(8), nullptr);
  return {};
}

bool KnownChoice(const std::string& choice, std::string* error) {
  // "alsa:" alone is refused: a name must follow the 5-character prefix.
  if (choice.rfind("alsa:", 0) == 0) {
    if (choice.size() > 5) return true;
    if (error) *error = "falta o nome do dispositivo ALSA em --mixer=alsa:NOME";
    return false;
  }
  if (choice == "auto" || choice == "pulse" || choice == "alsa") return true;
  if (error) *error = "mixer desconhecido: " + choice + " (use auto, pulse, alsa ou virtual:ARQUIVO)";
  return false;
}

constexpr const char* kChoices = "auto|pulse|alsa|alsa:NOME|virtual:ARQUIVO";
#endif

}  // namespace

// A virtual file is read now only to reject a bad one early; its list is dropped and built again
// by MixerGetNumDevs.
bool SetMixerChoice(std::string_view choice, std::string* error) {
  std::string text(choice);
  if (text.rfind("virtual:", 0) == 0) {
    std::string message;
    MixerList list = ListVirtualMixers(text.substr(8), &message);
    if (!message.empty()) {
      if (error) *error = message;
      return false;
    }
  } else if (!KnownChoice(text, error)) {
    return false;
  }
  std::lock_guard lock(State().mutex);
  State().choice = text;
  State().listed.clear();
  return true;
}

const char* MixerChoicesForHelp() { return kChoices; }

std::string MixerChoice() {
  std::lock_guard lock(State().mutex);
  return State().choice;
}

// Example: flags {0,1,1} with current 1 gives chosen {1,2}, then erasing 1 leaves 2. With {1,1,1},
// or two flagged of which neither is current, the count is not 1, so -1.
int SelectedListItem(const std::vector<std::int32_t>& flags, int current) {
  std::vector<int> chosen;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (flags[i] != 0 && flags[i] != 1) return -1;
    if (flags[i] == 1) chosen.push_back(static_cast<int>(i));
  }
  if (chosen.size() == 2) std::erase(chosen, current);
  return chosen.size() == 1 ? chosen[0] : -1;
}

// Listing runs outside the lock because the backends may wait on a sound server up to their
// timeout; the lock is held only to store the new listing, which renumbers every device.
std::uint32_t MixerGetNumDevs() {
  std::string choice = MixerChoice();
  MixerList list = ListChoice(choice);
  std::lock_guard lock(State().mutex);
  State().listed = std::move(list);
  return static_cast<std::uint32_t>(State().listed.size());
}

// The entry is copied out under the lock, so a relisting during the slower GetCaps neither blocks
// nor destroys it.
std::uint32_t MixerGetDevCaps(std::uint32_t id, MixerCaps& caps) {
  std::shared_ptr<MixerEntry> entry;
  {
    std::lock_guard lock(State().mutex);
    if (id >= State().listed.size()) return MixerErrBadDeviceId;
    entry = State().listed[id];
  }
  return entry->GetCaps(caps);
}

// As in MixerGetDevCaps, the entry is copied out and Open runs without holding the lock.
std::uint32_t MixerOpen(std::uint32_t id, std::unique_ptr<MixerDevice>& mixer) {
  std::shared_ptr<MixerEntry> entry;
  {
    std::lock_guard lock(State().mutex);
    if (id >= State().listed.size()) return MixerErrBadDeviceId;
    entry = State().listed[id];
  }
  return entry->Open(mixer);
}

}  // namespace falare::platform
