// Choosing which mixers the program is offered, and numbering them for the program.
#include "platform/mixer.h"

#include <algorithm>
#include <mutex>

namespace falare::platform {

namespace {

struct SelectorState {
  std::mutex mutex;
  std::string choice = "auto";
  MixerList listed;  // the last listing; device numbers index it
};

SelectorState& State() {
  static SelectorState* state = new SelectorState;  // lives until the process ends
  return *state;
}

MixerList ListChoice(const std::string& choice) {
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

}  // namespace

bool SetMixerChoice(std::string_view choice, std::string* error) {
  std::string text(choice);
  if (text.rfind("virtual:", 0) == 0) {
    std::string message;
    MixerList list = ListVirtualMixers(text.substr(8), &message);
    if (!message.empty()) {
      if (error) *error = message;
      return false;
    }
  } else if (text.rfind("alsa:", 0) == 0) {
    if (text.size() == 5) {
      if (error) *error = "falta o nome do dispositivo ALSA em --mixer=alsa:NOME";
      return false;
    }
  } else if (text != "auto" && text != "pulse" && text != "alsa") {
    if (error) *error = "mixer desconhecido: " + text + " (use auto, pulse, alsa ou virtual:ARQUIVO)";
    return false;
  }
  std::lock_guard lock(State().mutex);
  State().choice = text;
  State().listed.clear();
  return true;
}

std::string MixerChoice() {
  std::lock_guard lock(State().mutex);
  return State().choice;
}

int SelectedListItem(const std::vector<std::int32_t>& flags, int current) {
  std::vector<int> chosen;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (flags[i] != 0 && flags[i] != 1) return -1;
    if (flags[i] == 1) chosen.push_back(static_cast<int>(i));
  }
  if (chosen.size() == 2) std::erase(chosen, current);
  return chosen.size() == 1 ? chosen[0] : -1;
}

std::uint32_t MixerGetNumDevs() {
  std::string choice = MixerChoice();
  MixerList list = ListChoice(choice);
  std::lock_guard lock(State().mutex);
  State().listed = std::move(list);
  return static_cast<std::uint32_t>(State().listed.size());
}

std::uint32_t MixerGetDevCaps(std::uint32_t id, MixerCaps& caps) {
  std::shared_ptr<MixerEntry> entry;
  {
    std::lock_guard lock(State().mutex);
    if (id >= State().listed.size()) return MixerErrBadDeviceId;
    entry = State().listed[id];
  }
  return entry->GetCaps(caps);
}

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
