// falare number N [--feminine]: the words of N as the own voice reads numbers; with --feminine
// also the recordings it plays for them, the way hours are read ("uma", "duas").
#include <cstdio>
#include <string>
#include <vector>

#include "console/numbers.h"
#include "platform/text.h"
#include "tools/falare/command.h"

namespace falare::tool {
namespace {

bool ParseValue(const std::string& text, std::int32_t& value) {
  if (text.empty() || text.size() > 10) return false;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > 2147483647LL) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

int RunNumber(const std::vector<std::string>& args) {
  bool feminine = false;
  std::string number;
  for (const std::string& a : args) {
    if (a == "--feminine") feminine = true;
    else if (number.empty()) number = a;
    else return UsageError("number", "argumento a mais: " + a);
  }
  if (number.empty()) return UsageError("number", "falta o número");
  std::int32_t value = 0;
  if (!ParseValue(number, value))
    return UsageError("number", "número inválido (de 0 a 2147483647): " + number);
  const std::string words = NumberToWords(value);
  std::printf("%s\n", Cp1252ToUtf8(words).c_str());
  if (feminine) {
    std::string files;
    for (const std::string& f : NumberWordFiles(words, true)) files += (files.empty() ? "" : " ") + f + ".wav";
    std::printf("%s\n", Cp1252ToUtf8(files).c_str());
  }
  return 0;
}

const FalareCommand kNumber(
    "number", "number N [--feminine]",
    "Escreve N por extenso como a voz própria lê os números (de 0 a 2147483647).\n"
    "  --feminine   também as gravações tocadas no feminino, como nas horas (\"uma\", \"duas\")",
    &RunNumber);

}  // namespace
}  // namespace falare::tool
