/*
 * Reads the engine's text data files into Windows-1252 lines. A Windows-1252 file name is first
 * mapped to its UTF-8 spelling when only that spelling exists. TrimControls strips blanks and
 * control bytes from both ends.
 */
#include "speech/quira/lang_text_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/text.h"

namespace falare {

std::string LocalFileName(const std::string& fileName) {
  std::error_code ec;
  if (fileName.empty() || std::filesystem::exists(fileName, ec)) return fileName;
  bool high = false;
  // A name with no byte of 0x80 or above reads the same in both encodings, so it is returned
  // unchanged.
  for (char c : fileName) high = high || static_cast<unsigned char>(c) >= 0x80;
  if (!high || LooksLikeUtf8(fileName)) return fileName;
  std::string utf8 = Cp1252ToUtf8(fileName);
  return std::filesystem::exists(utf8, ec) ? utf8 : fileName;
}

bool ReadLanguageFileLines(const std::string& name, std::vector<std::string>& lines) {
  lines.clear();
  const std::string fileName = LocalFileName(name);
  std::error_code ec;
  if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec)) return false;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  if (content.find('\0') != std::string::npos) return false;
  if (LooksLikeUtf8(content)) content = Utf8ToCp1252(content);
  std::string line;
  for (std::size_t i = 0; i < content.size(); ++i) {
    char c = content[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(line);
      line.clear();
      // CR LF ends one line, and a lone CR or LF ends a line by itself, so "a\r\rb" gives "a", ""
      // and "b".
      if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
    }
  }
  // A last line without a line end is kept, but a trailing line end adds no empty line.
  if (!line.empty()) lines.push_back(line);
  return true;
}

std::string TrimControls(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace falare
