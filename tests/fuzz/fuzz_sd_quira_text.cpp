// SPDX-License-Identifier: GPL-3.0-or-later
// The Speech Dispatcher module's text handling: the input's first byte chooses the punctuation
// mode and whether capitals are said, the second the longest reply text; the rest is a message
// as the daemon sends it (SSML), and also a character, a key name and a reply's outside text.
// Checked: marks are safe protocol text, pauses are lengths within the bound, no blank or
// doubled text segment; punctuation spoken in full leaves no sign but the sentence ends.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_support.h"
#include "tools/sd_quira/module_text.h"

namespace {

using namespace falare::sdquira;

[[noreturn]] void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "fuzz.sd_quira_text: %s: [%.*s]\n", what,
               static_cast<int>(std::min<std::size_t>(text.size(), 300)), text.data());
  std::abort();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string WithoutBlanks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (!IsBlank(c)) out.push_back(c);
  return out;
}

bool HasControl(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const auto next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    if (c < 0x20 || c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F)) return true;
    if (c == 0xE2 && next == 0x80 && i + 2 < s.size() && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9'))
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = falare::fuzz::AsText(data, size);
  if (input.size() < 2) return 0;
  const auto flags = static_cast<unsigned char>(input[0]);
  const Punctuation mode = static_cast<Punctuation>(flags & 3);
  const bool capitals = flags & 4;
  const std::size_t longest = 1 + static_cast<unsigned char>(input[1]);
  input.remove_prefix(2);

  const std::vector<Segment> segments = ParseSsml(input);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    switch (s.kind) {
      case Segment::Mark:
        if (s.value.size() > kLongestMarkName || HasControl(s.value) || ProtocolText(s.value) != s.value)
          Fail("an unsafe mark name", s.value);
        break;
      case Segment::Break: {
        const bool digits = !s.value.empty() && s.value.size() <= 5 &&
                            s.value.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || s.value[0] == '0' || std::atoi(s.value.c_str()) > kLongestBreakMs)
          Fail("a pause that is no length in milliseconds", s.value);
        break;
      }
      case Segment::Text:
        if (WithoutBlanks(s.value).empty()) Fail("a blank text segment", s.value);
        if (i > 0 && segments[i - 1].kind == Segment::Text) Fail("text not joined", s.value);
        ExpandPunctuation(s.value, mode);
        SpellOut(s.value.substr(0, 512), capitals);
        break;
    }
  }

  if (ExpandPunctuation(input, Punctuation::None) != input) Fail("mode none changed the text", input);
  const std::string all = ExpandPunctuation(input, Punctuation::All);
  for (char c : all)
    if (c > 0 && c < 0x7F && std::ispunct(static_cast<unsigned char>(c)) && c != '.' && c != '?' &&
        c != '!')
      Fail("a sign left unspoken in mode all", all);

  // The one-line messages: a character, a key, an icon.
  const std::string_view line = input.substr(0, input.find('\n'));
  if (!line.empty() && CharacterName(line, capitals).empty()) Fail("a character without name", line);
  KeyName(line.substr(0, 256));

  const std::string safe = ProtocolText(input, longest);
  if (safe.size() > longest || HasControl(safe) || ProtocolText(safe, longest) != safe)
    Fail("unsafe protocol text", safe);
  return 0;
}
