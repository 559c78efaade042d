#include <algorithm>
#include <cctype>

#include "platform/speech_service.h"

namespace falare::platform {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// 0 Brazilian, 1 other Portuguese, 2 any other language.
int Family(const SystemVoice& v) {
  const std::string lang = Lower(v.language);
  if (lang.rfind("pt", 0) != 0 || (lang.size() > 2 && lang[2] != '-' && lang[2] != '_')) return 2;
  return lang.find("br") != std::string::npos ? 0 : 1;
}

// 0 a plain voice, 1 a variant of one, 2 an MBROLA voice (needs a database that may be missing).
int Kind(const SystemVoice& v) {
  const std::string name = Lower(v.name);
  if (name.rfind("mb-", 0) == 0 || name.rfind("mb/", 0) == 0 || name.find("mbrola") != std::string::npos)
    return 2;
  return (v.variant.empty() || Lower(v.variant) == "none") ? 0 : 1;
}

}  // namespace

std::vector<SystemVoice> OrderPortugueseVoices(std::vector<SystemVoice> voices) {
  const bool anyPortuguese =
      std::any_of(voices.begin(), voices.end(), [](const SystemVoice& v) { return Family(v) < 2; });
  if (anyPortuguese)
    std::erase_if(voices, [](const SystemVoice& v) { return Family(v) == 2; });
  std::stable_sort(voices.begin(), voices.end(), [](const SystemVoice& a, const SystemVoice& b) {
    return std::pair(Family(a), Kind(a)) < std::pair(Family(b), Kind(b));
  });
  return voices;
}

}  // namespace falare::platform
