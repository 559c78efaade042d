#include "app/mxline.h"

#include <iostream>
#include <vector>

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

// The destination chosen in the menu, by its identifier: at `index` as listed, or wherever
// devices coming and going have moved it. Leaves it in CurrentLine; false when it has gone
// (or could not be read).
bool FindDestination(std::uint32_t index, std::uint32_t& found) {
  if (DestinationLineId == 0) return false;
  if (MixerHandle->GetDestination(index, CurrentLine) == platform::MixerOk && CurrentLine.lineId == DestinationLineId) {
    found = index;
    return true;
  }
  platform::MixerCaps caps;
  platform::MixerGetDevCaps(static_cast<std::uint32_t>(MixerIndex), caps);
  for (std::uint32_t i = 0; i < caps.destinations; ++i)
    if (MixerHandle->GetDestination(i, CurrentLine) == platform::MixerOk && CurrentLine.lineId == DestinationLineId) {
      found = i;
      return true;
    }
  return false;
}

}  // namespace

std::int32_t ChooseDestinationLine() {
  ClearFromRow(5);
  SpeakMessage("MXESCDST", 1);
  // Devices come and go: their number is read afresh each time the menu is shown. When the
  // mixer cannot answer (its server has gone), the lines listed before are shown, unreadable.
  platform::MixerCaps caps;
  if (platform::MixerGetDevCaps(static_cast<std::uint32_t>(MixerIndex), caps) == platform::MixerOk) MixerCaps = caps;
  const int count = static_cast<int>(MixerCaps.destinations);
  std::vector<platform::MixerLine> lines(static_cast<std::size_t>(count));
  OpenMenu(CursorColumn(), CursorRow(), 50, count, 4);
  for (int i = 0; i < count; ++i) {
    platform::MixerLine& line = lines[static_cast<std::size_t>(i)];
    if (MixerHandle->GetDestination(static_cast<std::uint32_t>(i), line) != platform::MixerOk) {
      line = {};
      line.name = "Linha inacessível"_w;
    }
    AddMenuItem("", line.name);
  }
  std::int32_t r = RunMenu() - 1;
  if (r < 0) {
    SpeakMessage("MXDESIST", 1);
    return -1;
  }
  CurrentLine = lines[static_cast<std::size_t>(r)];
  DestinationLineId = CurrentLine.lineId;
  ShowChosenLine(5, 4);
  return r;
}

std::int32_t ChooseSourceLine(std::int32_t destination) {
  ClearFromRow(7);
  SpeakMessage("MXESCDIS", 1);
  std::uint32_t dest = 0;
  if (!FindDestination(static_cast<std::uint32_t>(destination), dest)) {
    SpeakMessage("MXNEXDIS", 1);
    return -1;
  }
  SourceCount = CurrentLine.connections;
  // The lines as listed. The one chosen is kept as it was listed: its identifier names it
  // even when lines before it come or go while the menu is shown.
  std::vector<platform::MixerLine> lines{CurrentLine};
  for (std::uint32_t j = 0; j < SourceCount; ++j) {
    platform::MixerLine line;
    if (MixerHandle->GetSource(dest, j, line) != platform::MixerOk) {
      line = {};  // identifier 0 names no line: choosing it says the line does not exist
      line.name = "Linha inacessível"_w;
    }
    lines.push_back(line);
  }
  MakeRoom(static_cast<int>(lines.size()));
  OpenMenu(CursorColumn(), CursorRow(), 50, static_cast<int>(lines.size()), 5);
  for (const platform::MixerLine& line : lines) AddMenuItem("", line.name);
  int e = RunMenu();
  if (e - 1 < 0) return -1;
  CurrentLine = lines[static_cast<std::size_t>(e - 1)];
  ShowChosenLine(7, 1);
  return e - 1;
}

}  // namespace falare
