// The profile reader of our own: parses the whole file once and keeps it until it changes.
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/profile.h"
#include "platform/text.h"

namespace falare::platform {
namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Carriage returns are stripped only at the end, so files with CRLF line endings parse like LF
// files.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

using Sections = std::map<std::string, std::map<std::string, std::string>>;

// Section names and keys are upper-cased so that lookups ignore case. Lines starting with ';' are
// comments, and key lines before the first section header are dropped.
Sections Parse(const std::string& text) {
  Sections out;
  std::map<std::string, std::string>* current = nullptr;
  std::istringstream in(text);
  std::string raw;
  while (std::getline(in, raw)) {
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      auto close = line.find(']');
      // A header without ']' takes the rest of the line as its name; both "[main]" and "[ main"
      // give MAIN.
      std::string name = Upper(Trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1)));
      current = &out[name];  // a repeated section adds to the first; its keys do not replace
      continue;
    }
    auto eq = line.find('=');
    if (!current || eq == std::string_view::npos) continue;
    std::string key = Upper(Trim(line.substr(0, eq)));
    std::string_view value = Trim(line.substr(eq + 1));
    // One matching pair of double or single quotes around the value is removed: 'a b' gives a b. A
    // lone quote character is kept as it is.
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                              (value.front() == '\'' && value.back() == '\'')))
      value = value.substr(1, value.size() - 2);
    // emplace keeps the first value when a key is repeated within a section.
    current->emplace(key, std::string(value));
  }
  return out;
}

// The -1 stamps never equal a real file's, so the first Load of each file always reads and parses
// it.
struct Cached {
  long long mtime = -1;
  long long size = -1;
  Sections sections;
};

// Parsed files are kept until they change on disk, so repeated reads cost no I/O.
const Sections* Load(const std::string& file) {
  static std::mutex mutex;
  static std::map<std::string, Cached> cache;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
  const auto stamp = std::filesystem::last_write_time(file, ec);
  if (ec) return nullptr;
  const auto bytes = std::filesystem::file_size(file, ec);
  if (ec) return nullptr;
  std::lock_guard lock(mutex);
  Cached& c = cache[file];
  const long long mtime = static_cast<long long>(stamp.time_since_epoch().count());
  const long long size = static_cast<long long>(bytes);
  // A file is parsed again when either its write time or its size differs from the cached ones.
  if (c.mtime != mtime || c.size != size) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    // Text that looks like UTF-8 is converted to Windows-1252 before parsing. Any other text is
    // parsed byte for byte.
    if (LooksLikeUtf8(text)) text = Utf8ToCp1252(text);
    c.sections = Parse(text);
    c.mtime = mtime;
    c.size = size;
  }
  return &c.sections;
}

}  // namespace

// Returns false, leaving value untouched, when the file is missing or its time or size cannot be
// read, or when the section or key is absent.
bool ReadProfileValue(const std::string& file, std::string_view section, std::string_view key,
                      std::string& value) {
  const Sections* s = Load(file);
  if (!s) return false;
  auto sec = s->find(Upper(section));
  if (sec == s->end()) return false;
  auto k = sec->second.find(Upper(key));
  if (k == sec->second.end()) return false;
  value = k->second;
  return true;
}

}  // namespace falare::platform
