#include "app/mxajust.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "app/mxmsg.h"
#include "app/mxvars.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "platform/text.h"
#include "speech/frontend/menus.h"
#include "speech/frontend/speech.h"

namespace falare {
namespace {
using namespace platform;

std::string ClassName(std::uint32_t cls) {
  switch (cls) {
    case kMixerClassMeter: return std::string("Medidor"_w);
    case kMixerClassSwitch: return std::string("Chaveador"_w);
    case kMixerClassNumber: return std::string("Número"_w);
    case kMixerClassSlider: return std::string("Potenciômetro"_w);
    case kMixerClassFader: return std::string("Redutor"_w);
    case kMixerClassTime: return std::string("Tempo"_w);
    case kMixerClassList: return std::string("Lista de classes"_w);
    default: return std::string("Fora do padrão"_w);
  }
}

std::string UnitSuffix(std::uint32_t units) {
  switch (units) {
    case kMixerUnitsCustom: return std::string(" - Medida customizada"_w);
    case kMixerUnitsBoolean: return std::string(" - Booleano"_w);
    case kMixerUnitsSigned: return std::string(" - Número com sinal"_w);
    case kMixerUnitsUnsigned: return std::string(" - Número sem sinal"_w);
    case kMixerUnitsDecibels: return std::string(" - Decibéis"_w);
    case kMixerUnitsPercent: return std::string(" - Percentual"_w);
    default: return {};
  }
}

// Channels 1..6 have letters; further channels are numbered.
std::string ChannelLabel(std::uint32_t channel) {
  static const char* const kLabels[] = {"L", "R", "X", "Y", "A", "B"};
  return channel >= 1 && channel <= 6 ? kLabels[channel - 1] : std::to_string(channel);
}

const MixerControl& Chosen() { return ControlTable[static_cast<std::size_t>(ControlIndex)]; }

// Signed and unsigned controls are shown as 0..100; a control whose bounds are equal has no
// range to scale to and is shown raw.
bool Scaled(const MixerControl& c) {
  return (c.Units() == kMixerUnitsSigned || c.Units() == kMixerUnitsUnsigned) && c.maximum != c.minimum;
}

// Nearest integer, halves to the even neighbour.
std::int32_t RoundEven(double v) {
  double r = std::nearbyint(v);
  return static_cast<std::int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

}  // namespace

std::string DescribeControlType() {
  const MixerControl& c = Chosen();
  std::string s = MessageText("MXTIPO") + ClassName(c.Class()) + UnitSuffix(c.Units());
  s += c.Units() == kMixerUnitsBoolean ? MessageText("MXENTRE") : std::string(" ");
  if (c.Units() == kMixerUnitsSigned || c.Units() == kMixerUnitsUnsigned)
    s += "0" + MessageText("MXE") + "100";
  else
    s += std::to_string(c.minimum) + MessageText("MXE") + std::to_string(c.maximum);
  return s;
}

void AdjustValueControl() {
  WriteLineAndSpeak(DescribeControlType());
  while (SpeechActive()) WaitMessage();
  ConsoleDelay(500);
  const MixerControl& c = Chosen();
  ControlDetails = {};
  ControlDetails.controlId = c.controlId;
  ControlDetails.channels = std::max<std::uint32_t>(1, CurrentLine.channels);
  ControlDetails.multipleItems = 0;
  if (MixerHandle->GetControlDetails(ControlDetails, MixerDetails::Value) != MixerOk) {
    ControlDetails.channels = 1;
    if (MixerHandle->GetControlDetails(ControlDetails, MixerDetails::Value) != MixerOk)
      SpeakMessage("MXNAOLIS", 0);
  }
  ControlDetails.values.resize(ControlDetails.channels, 0);
  const double span = static_cast<double>(c.maximum) - c.minimum;
  if (Scaled(c))
    for (auto& v : ControlDetails.values) v = RoundEven((v - static_cast<double>(c.minimum)) / span * 100);

  BeginForm();
  for (std::uint32_t i = 0; i < ControlDetails.channels; ++i)
    AddIntegerField("", ChannelLabel(i + 1), ControlDetails.values[i]);
  RunForm(true);

  if (Scaled(c))
    for (auto& v : ControlDetails.values) v = RoundEven(span * (v / 100.0)) + c.minimum;
  if (MixerHandle->SetControlDetails(ControlDetails) != MixerOk) SpeakMessage("MXNAOALT", 1);
  else SpeakMessage("MXOK", 1);
}

void EditListControl() {
  std::cout << '\n' << std::flush;
  WriteLineAndSpeak("Edite os valores da lista");
  std::cout << '\n' << std::flush;
  const MixerControl& c = Chosen();
  ControlDetails = {};
  ControlDetails.controlId = c.controlId;
  ControlDetails.channels = 1;
  ControlDetails.multipleItems = c.multipleItems;
  if (MixerHandle->GetControlDetails(ControlDetails, MixerDetails::ListText) != MixerOk) {
    SpeakMessage("MXNAOLIS", 1);
    return;
  }
  std::vector<std::string> names = ControlDetails.listTexts;
  if (MixerHandle->GetControlDetails(ControlDetails, MixerDetails::Value) != MixerOk) {
    SpeakMessage("MXNAOBOO", 1);
    ControlDetails.values.assign(c.multipleItems, 0);
  }
  ControlDetails.values.resize(c.multipleItems, 0);
  names.resize(c.multipleItems);
  // One field per item of the control, whatever the line's number of connections.
  BeginForm();
  for (std::uint32_t i = 0; i < c.multipleItems; ++i) AddIntegerField("", names[i], ControlDetails.values[i]);
  RunForm(true);
  if (MixerHandle->SetControlDetails(ControlDetails) != MixerOk) SpeakMessage("MXNESLIS", 1);
}

void ChooseAndAdjustControls() {
  std::size_t count;
  do {
    ControlTable.clear();
    if (MixerHandle->GetLineControls(CurrentLine.lineId, ControlTable) != MixerOk) {
      SpeakMessage("MXNAOLIS", 1);
      return;
    }
    count = std::min<std::size_t>(CurrentLine.controls, ControlTable.size());
    if (count == 0) {
      SpeakMessage("MXSEMCTL", 1);
      return;
    }
    std::int32_t chosen = 0;
    if (count > 1) {
      ClearFromRow(9);
      SpeakMessage("MXESCCTL", 1);
      OpenMenu(CursorColumn(), CursorRow(), 50, static_cast<int>(count), 4);
      for (std::size_t i = 0; i < count; ++i) AddMenuItem("", ControlTable[i].name);
      chosen = RunMenu() - 1;
      if (chosen < 0) {
        SpeakMessage("MXDESIST", 1);
        return;
      }
      ClearFromRow(9);
      std::cout << ControlTable[static_cast<std::size_t>(chosen)].name << '\n' << std::flush;
    } else {
      WriteLineAndSpeak(ControlTable[0].name);
    }
    ControlIndex = chosen;
    if (Chosen().Class() == kMixerClassList) EditListControl();
    else AdjustValueControl();
  } while (count > 1);
}

}  // namespace falare
