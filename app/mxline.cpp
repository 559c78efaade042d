#include "app/mxline.h"

#include <iostream>

#include "app/mxmsg.h"
#include "app/mxvars.h"
#include "console/console.h"
#include "platform/text.h"
#include "speech/frontend/menus.h"

namespace falare {
namespace {

// Writes the chosen line's name on its row, on a coloured background.
void ShowChosenLine(int row, std::uint8_t background) {
  MoveCursor(1, row);
  ClearToLineEnd();
  SetBackgroundColour(background);
  std::cout << CurrentLine.name << '\n' << std::flush;
  SetBackgroundColour(0);
}

}  // namespace

std::int32_t ChooseDestinationLine() {
  ClearFromRow(5);
  SpeakMessage("MXESCDST", 1);
  const int count = static_cast<int>(MixerCaps.destinations);
  OpenMenu(CursorColumn(), CursorRow(), 50, count, 4);
  for (int i = 0; i < count; ++i) {
    platform::MixerLine line;
    if (MixerHandle->GetDestination(static_cast<std::uint32_t>(i), line) != platform::MixerOk)
      AddMenuItem("", "Linha inacessível"_w);
    else
      AddMenuItem("", line.name);
  }
  std::int32_t r = RunMenu() - 1;
  if (r < 0) {
    SpeakMessage("MXDESIST", 1);
    return -1;
  }
  MixerHandle->GetDestination(static_cast<std::uint32_t>(r), CurrentLine);
  ShowChosenLine(5, 4);
  return r;
}

std::int32_t ChooseSourceLine(std::int32_t destination) {
  ClearFromRow(7);
  SpeakMessage("MXESCDIS", 1);
  const auto dest = static_cast<std::uint32_t>(destination);
  if (MixerHandle->GetDestination(dest, CurrentLine) != platform::MixerOk) {
    SpeakMessage("MXNEXDIS", 1);
    return -1;
  }
  SourceCount = CurrentLine.connections;
  MakeRoom(static_cast<int>(SourceCount) + 1);
  OpenMenu(CursorColumn(), CursorRow(), 50, static_cast<int>(SourceCount) + 1, 5);
  AddMenuItem("", CurrentLine.name);
  for (std::uint32_t j = 0; j < SourceCount; ++j) {
    MixerHandle->GetSource(dest, j, CurrentLine);  // a failed query leaves the previous name
    AddMenuItem("", CurrentLine.name);
  }
  int e = RunMenu();
  if (e - 1 < 0) return -1;
  if (e == 1) MixerHandle->GetDestination(dest, CurrentLine);
  else MixerHandle->GetSource(dest, static_cast<std::uint32_t>(e - 2), CurrentLine);
  ShowChosenLine(7, 1);
  return e - 1;
}

}  // namespace falare
