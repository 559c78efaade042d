/*
 * ChooseMixer closes any open mixer and counts the devices. It asks by menu only when there are
 * several, then shows and speaks the chosen name and opens it into MixerHandle. MixerCount,
 * MixerIndex and MixerCaps are left for the line menus.
 */
#include "app/mxselmix.h"

#include <iostream>

#include "app/mxmsg.h"
#include "app/mxvars.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "speech/frontend/menus.h"
#include "speech/frontend/speech.h"

namespace falare {

void CloseMixer() { MixerHandle.reset(); }

bool ChooseMixer() {
  CloseMixer();
  MixerCount = platform::MixerGetNumDevs();
  MixerIndex = 0;
  if (MixerCount < 1) {
    SpeakMessage("MXSEMMIX", 1);
    // Waits for a key before reporting failure.
    GetKey();
    return false;
  }
  if (MixerCount > 1) {
    SpeakMessage("MXSELMIX", 1);
    OpenMenu(CursorColumn(), CursorRow(), 50, static_cast<int>(MixerCount), 4);
    for (std::uint32_t id = 0; id < MixerCount; ++id) {
      platform::MixerCaps caps;
      platform::MixerGetDevCaps(id, caps);
      AddMenuItem("", caps.name);
    }
    // RunMenu answers 1-based; 0 or less becomes a negative index, meaning the user gave up.
    MixerIndex = RunMenu() - 1;
    if (MixerIndex < 0) {
      SpeakMessage("MXDESIST", 1);
      return false;
    }
  }
  // Reset first, so a failed read leaves empty capabilities rather than the previous mixer's.
  MixerCaps = {};
  platform::MixerGetDevCaps(static_cast<std::uint32_t>(MixerIndex), MixerCaps);
  ClearFromRow(3);
  SpeakMessage("MXNOMMIX", 0);
  WriteLineAndSpeak(MixerCaps.name);
  if (platform::MixerOpen(static_cast<std::uint32_t>(MixerIndex), MixerHandle) != platform::MixerOk) {
    MixerHandle.reset();
    SpeakMessage("MXNAOABR", 1);
    return false;
  }
  std::cout << '\n' << std::flush;
  return true;
}

}  // namespace falare
