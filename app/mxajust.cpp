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
// A field still holding the number it was shown with (`kept`) is taken even outside the range:
// a sound server's volume above 100 % can be left as it is.
bool TakeTypedNumbers(const std::vector<std::string>& texts, const std::vector<std::string>& labels, Range range,
                      std::vector<std::int32_t>& values, const std::vector<std::int64_t>* kept = nullptr) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::optional<std::int64_t> v = FieldNumber(texts[i]);
    std::string why;
    if (!v)
      why = MessageText("MXSEMNUM");
    else if ((*v < range.low || *v > range.high) && !(kept && (*kept)[i] == *v))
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
// `keys` takes the form's own keys (see SetFormKeyHandler).
std::vector<std::string> RunNumberForm(const std::vector<std::string>& labels, const std::vector<std::int32_t>& values,
                                       FormKeyHandler keys = nullptr) {
  std::vector<std::string> texts;
  for (std::int32_t v : values) texts.push_back(std::to_string(v));
  BeginForm();
  for (std::size_t i = 0; i < labels.size(); ++i) AddFormField("", labels[i], texts[i], 10, 10);
  SetFormKeyHandler(std::move(keys));
  RunForm(true);
  return texts;
}

// The quick steps of a volume form: Ctrl+PgUp or F6 raise the field's volume by 5, Ctrl+PgDn or
// F5 lower it by 5 (keys that neither the form nor its line editor uses).
int StepOf(int code) {
  switch (code) {
    case 132: case 64: return 5;   // Ctrl+PgUp, F6
    case 118: case 63: return -5;  // Ctrl+PgDn, F5
    default: return 0;
  }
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
  // The channels as the mixer gave them: a channel left as it was is written back exactly so,
  // not through the percentage (which may round, or lie beyond the range).
  std::vector<std::int32_t> read = ControlDetails.values;
  const double span = static_cast<double>(c.maximum) - c.minimum;
  if (Scaled(c))
    for (auto& v : ControlDetails.values) v = RoundEven((v - static_cast<double>(c.minimum)) / span * 100);

  // A volume of several channels has a first field "Todos": a value typed there goes to every
  // channel whose own field was left as it was.
  const std::size_t channels = ControlDetails.channels;
  const bool linked = Scaled(c) && channels > 1;
  const std::size_t first = linked ? 1 : 0;  // the field of channel 1
  std::vector<std::string> labels;
  std::vector<std::int32_t> shown;
  if (linked) {
    labels.push_back("Todos");
    shown.push_back(*std::max_element(ControlDetails.values.begin(), ControlDetails.values.end()));
  }
  for (std::uint32_t i = 0; i < channels; ++i) labels.push_back(ChannelLabel(i + 1));
  shown.insert(shown.end(), ControlDetails.values.begin(), ControlDetails.values.end());
  // What each field held when the form began, or after a step wrote it: a field that still
  // holds it was not changed by typing.
  std::vector<std::int64_t> baseline(shown.begin(), shown.end());
  std::vector<std::int32_t> applied = ControlDetails.values;  // the channels as the mixer has them
  const Range range = AnnouncedRange(c);
  const std::uint32_t controlId = c.controlId;
  const MixerControl control = c;

  // A step writes the focused field's value at once: a channel alone, or with "Todos" every
  // channel; the other channels keep what the mixer has. The form then speaks the field again.
  auto step = [&](int code, int field) {
    int delta = StepOf(code);
    if (delta == 0) return false;
    std::string& text = FormFields[static_cast<std::size_t>(field - 1)].value;
    std::optional<std::int64_t> v = FieldNumber(text);
    if (!v) {
      PlayBeep();
      return false;
    }
    std::int64_t next = std::clamp<std::int64_t>(*v + delta, range.low, range.high);
    if (next == *v) {
      PlayBeep();  // at the edge of the range
      return false;
    }
    std::vector<std::int32_t> values = applied;
    for (std::size_t i = 0; i < channels; ++i)
      if ((linked && field == 1) || static_cast<std::size_t>(field - 1) == first + i)
        values[i] = static_cast<std::int32_t>(next);
    MixerControlDetails d;
    d.controlId = controlId;
    d.channels = static_cast<std::uint32_t>(channels);
    for (std::int32_t x : values)
      d.values.push_back(Scaled(control) ? RoundEven(span * (x / 100.0)) + control.minimum : x);
    if (std::uint32_t r = MixerHandle->SetControlDetails(d); r != MixerOk) {
      SayWriteFailed(r, "MXNAOALT");
      return false;
    }
    applied = values;
    read = d.values;
    for (std::size_t i = 0; i < channels; ++i) {
      FormFields[first + i].value = std::to_string(applied[i]);
      baseline[first + i] = applied[i];
    }
    if (linked) {
      std::int32_t loudest = *std::max_element(applied.begin(), applied.end());
      FormFields[0].value = std::to_string(loudest);
      baseline[0] = loudest;
    }
    return true;
  };

  std::vector<std::string> texts = RunNumberForm(labels, shown, Scaled(c) ? FormKeyHandler(step) : nullptr);
  // Only whole numbers in the announced range are written; anything else leaves the control.
  std::vector<std::int32_t> typed(texts.size(), 0);
  if (!TakeTypedNumbers(texts, labels, range, typed, &baseline)) return;
  for (std::size_t i = 0; i < channels; ++i) {
    bool ownChanged = typed[first + i] != baseline[first + i];
    ControlDetails.values[i] = linked && !ownChanged && typed[0] != baseline[0] ? typed[0] : typed[first + i];
  }

  if (Scaled(c))
    for (std::size_t i = 0; i < channels; ++i) {
      std::int32_t& v = ControlDetails.values[i];
      v = v == baseline[first + i] ? read[i] : RoundEven(span * (v / 100.0)) + c.minimum;
    }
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
