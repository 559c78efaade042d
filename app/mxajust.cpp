#include "app/mxajust.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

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

// The whole number a field holds: optional blanks, an optional sign and digits, nothing else.
// Nothing for an empty field or one with any other character ("abc", "5x", "5,5"). Numbers too
// large for the mixer's values come back saturated, still outside every range.
std::optional<std::int64_t> FieldNumber(const std::string& text) {
  std::size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
  if (a == std::string::npos) return std::nullopt;
  std::string_view s(text.data() + a, b - a + 1);
  bool negative = false;
  if (s.front() == '-' || s.front() == '+') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = std::min<std::int64_t>(v * 10 + (ch - '0'), std::int64_t{1} << 40);
  }
  return negative ? -v : v;
}

struct Range {
  std::int64_t low, high;
};

// The range the type sentence announces: 0..100 for scaled controls, else the bounds.
Range AnnouncedRange(const MixerControl& c) {
  if (c.Units() == kMixerUnitsSigned || c.Units() == kMixerUnitsUnsigned) return {0, 100};
  return {std::min(c.minimum, c.maximum), std::max(c.minimum, c.maximum)};
}

// Reads the numbers typed in a form's fields. When a field holds no whole number, or one
// outside `range`, says which field and why (nothing is then written) and answers false.
bool TakeTypedNumbers(const std::vector<std::string>& texts, const std::vector<std::string>& labels, Range range,
                      std::vector<std::int32_t>& values) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::optional<std::int64_t> v = FieldNumber(texts[i]);
    std::string why;
    if (!v)
      why = MessageText("MXSEMNUM");
    else if (*v < range.low || *v > range.high)
      why = MessageText("MXFORA") + MessageText("MXENTRE") + std::to_string(range.low) + MessageText("MXE") +
            std::to_string(range.high);
    if (!why.empty()) {
      WriteLineAndSpeak(MessageText("MXCAMPO") + labels[i] + why + MessageText("MXNADA"));
      return false;
    }
    values[i] = static_cast<std::int32_t>(*v);
  }
  return true;
}

// Runs a form of one field per value, each shown with its number; the texts typed come back.
std::vector<std::string> RunNumberForm(const std::vector<std::string>& labels, const std::vector<std::int32_t>& values) {
  std::vector<std::string> texts;
  for (std::int32_t v : values) texts.push_back(std::to_string(v));
  BeginForm();
  for (std::size_t i = 0; i < labels.size(); ++i) AddFormField("", labels[i], texts[i], 10, 10);
  RunForm(true);
  return texts;
}

// Whether a call failed because the control's line has gone from the mixer.
bool Gone(std::uint32_t result) { return result == MixerErrInvalControl || result == MixerErrInvalLine; }

// A write that failed: the line gone, or the mixer refusing.
void SayWriteFailed(std::uint32_t result, const char* refused) { SpeakMessage(Gone(result) ? "MXNEXDIS" : refused, 1); }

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
  // A key stops the sentence and skips the pause; it stays queued for the form.
  WriteLineAndSpeak(DescribeControlType());
  while (SpeechActive()) WaitMessage();
  PauseUnlessKey(500);
  const MixerControl& c = Chosen();
  ControlDetails = {};
  ControlDetails.controlId = c.controlId;
  ControlDetails.channels = std::max<std::uint32_t>(1, CurrentLine.channels);
  ControlDetails.multipleItems = 0;
  if (MixerHandle->GetControlDetails(ControlDetails, MixerDetails::Value) != MixerOk) {
    ControlDetails.channels = 1;
    if (std::uint32_t r = MixerHandle->GetControlDetails(ControlDetails, MixerDetails::Value); r != MixerOk) {
      if (Gone(r)) {
        SpeakMessage("MXNEXDIS", 1);
        return;
      }
      SpeakMessage("MXNAOLIS", 0);
    }
  }
  ControlDetails.values.resize(ControlDetails.channels, 0);
  const double span = static_cast<double>(c.maximum) - c.minimum;
  if (Scaled(c))
    for (auto& v : ControlDetails.values) v = RoundEven((v - static_cast<double>(c.minimum)) / span * 100);

  std::vector<std::string> labels;
  for (std::uint32_t i = 0; i < ControlDetails.channels; ++i) labels.push_back(ChannelLabel(i + 1));
  std::vector<std::string> texts = RunNumberForm(labels, ControlDetails.values);
  // Only whole numbers in the announced range are written; anything else leaves the control.
  if (!TakeTypedNumbers(texts, labels, AnnouncedRange(c), ControlDetails.values)) return;

  if (Scaled(c))
    for (auto& v : ControlDetails.values) v = RoundEven(span * (v / 100.0)) + c.minimum;
  if (std::uint32_t r = MixerHandle->SetControlDetails(ControlDetails); r != MixerOk) SayWriteFailed(r, "MXNAOALT");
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
  if (std::uint32_t r = MixerHandle->GetControlDetails(ControlDetails, MixerDetails::ListText); r != MixerOk) {
    SpeakMessage(Gone(r) ? "MXNEXDIS" : "MXNAOLIS", 1);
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
  std::vector<std::string> texts = RunNumberForm(names, ControlDetails.values);
  if (!TakeTypedNumbers(texts, names, {0, 1}, ControlDetails.values)) return;
  if (std::uint32_t r = MixerHandle->SetControlDetails(ControlDetails); r != MixerOk) SayWriteFailed(r, "MXNESLIS");
}

void ChooseAndAdjustControls() {
  std::size_t count;
  do {
    ControlTable.clear();
    // The line chosen, by its identifier; when it has gone (a stream that ended), say so.
    if (std::uint32_t r = MixerHandle->GetLineControls(CurrentLine.lineId, ControlTable); r != MixerOk) {
      SpeakMessage(r == MixerErrInvalLine ? "MXNEXDIS" : "MXNAOLIS", 1);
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
