/*
 * Serves registry reads on Linux from an INI-style text file of [key] sections and name=value
 * lines. For MBROLA voice database keys under the local machine root, it falls back to finding
 * installed voice files. ReadRegistryValue splits the path into key and value name, prefixes the
 * root, and asks FromFile first and then FromMachine. Keys are compared lower-cased with backslash
 * separators, and only a value of the expected type is returned. DWORDs come back as four
 * little-endian bytes, and strings as Windows-1252 bytes with a terminating zero.
 */
#include "platform/registry.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/paths.h"
#include "platform/text.h"

namespace falare::platform {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Strips every byte up to and including space, so control characters go too.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// "Software/Foo\\" becomes "software\foo": slashes turn into backslashes, trailing separators are
// dropped, and the result is lower-cased.
std::string NormalizeKey(std::string_view key) {
  std::string k(Trim(key));
  for (char& c : k)
    if (c == '/') c = '\\';
  while (!k.empty() && k.back() == '\\') k.pop_back();
  return Lower(k);
}

std::string RootName(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? "hkey_local_machine" : "hkey_current_user";
}

// The section name with its root written out in full.
std::string FullKey(std::string_view section) {
  std::string k = NormalizeKey(section);
  // substr(4) keeps the backslash: "HKLM\Software" becomes "hkey_local_machine\software".
  if (k.rfind("hklm\\", 0) == 0) return "hkey_local_machine" + k.substr(4);
  if (k.rfind("hkcu\\", 0) == 0) return "hkey_current_user" + k.substr(4);
  return k;
}

std::string Unquote(std::string_view v) {
  v = Trim(v);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    std::string out;
    v = v.substr(1, v.size() - 2);
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i] == '\\' && i + 1 < v.size() && (v[i + 1] == '\\' || v[i + 1] == '"')) ++i;
      out.push_back(v[i]);
    }
    return out;
  }
  return std::string(v);
}

bool FromFile(const std::string& key, const std::string& valueName, std::uint32_t& type,
              std::vector<std::uint8_t>& data) {
  std::ifstream in(RegistryFilePath(), std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string all = ss.str();
  if (LooksLikeUtf8(all)) all = Utf8ToCp1252(all);
  std::istringstream lines(all);
  std::string line;
  bool inKey = false;
  std::string wanted = Lower(valueName);
  while (std::getline(lines, line)) {
    std::string_view l = Trim(line);
    if (l.empty() || l.front() == ';' || l.front() == '#') continue;
    if (l.front() == '[') {
      std::size_t close = l.rfind(']');
      // The last ']' on the line closes the name. A header without one ends the current key, so
      // the lines after it are skipped.
      inKey = close != std::string_view::npos && FullKey(l.substr(1, close - 1)) == key;
      continue;
    }
    if (!inKey) continue;
    std::size_t eq;
    std::string name;
    if (l.front() == '"') {
      std::size_t q = l.find('"', 1);
      if (q == std::string_view::npos) continue;
      name = std::string(l.substr(1, q - 1));
      eq = l.find('=', q);
    } else {
      eq = l.find('=');
      if (eq == std::string_view::npos) continue;
      name = std::string(Trim(l.substr(0, eq)));
      // An unquoted @ names the default value, which is the same as an empty name.
      if (name == "@") name.clear();
    }
    // The first line in the file that matches the name answers the lookup, whatever follows it.
    if (eq == std::string_view::npos || Lower(name) != wanted) continue;
    std::string_view value = Trim(l.substr(eq + 1));
    if (Lower(value.substr(0, 6)) == "dword:") {
      std::string hex(value.substr(6));
      char* end = nullptr;
      // "dword:0000002a" gives 42, stored as the bytes 2a 00 00 00.
      unsigned long v = std::strtoul(hex.c_str(), &end, 16);
      // An empty or malformed hex number fails the whole lookup, without going on to later lines.
      if (hex.empty() || (end && *end)) return false;
      type = kRegDword;
      data = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
              static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
      return true;
    }
    std::string text = Unquote(value);
    type = kRegString;
    data.assign(text.begin(), text.end());
    data.push_back(0);
    return true;
  }
  return false;
}

// Rejects names that would step out of the voice directory or carry control characters.
bool SafeName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) return false;
  return true;
}

// The default value of SOFTWARE\TCTS\Mbrola\databases\<voice>: an installed voice file.
bool FromMachine(RegistryRoot root, const std::string& key, const std::string& valueName,
                 std::uint32_t& type, std::vector<std::uint8_t>& data) {
  const std::string prefix = "hkey_local_machine\\software\\tcts\\mbrola\\databases\\";
  if (root != RegistryRoot::LocalMachine || !valueName.empty() || key.rfind(prefix, 0) != 0)
    return false;
  std::string voice = key.substr(prefix.size());
  if (!SafeName(voice)) return false;
  for (const std::string& dir : MbrolaVoiceDirectories()) {
    // Voice directories are lower-case on Debian; the key is read without regard to case.
    for (const std::string& v : {voice, Lower(voice)}) {
      // For voice fr1 in /usr/share/mbrola, this gives /usr/share/mbrola/fr1/fr1.
      std::string file = dir + "/" + v + "/" + v;
      struct stat st{};
      if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        type = kRegString;
        data.assign(file.begin(), file.end());
        data.push_back(0);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::string RegistryFilePath() {
  // FALARE_REGISTRY names the file directly. Otherwise registro.ini in the configuration directory
  // is used.
  if (const char* env = std::getenv("FALARE_REGISTRY"); env && *env) return env;
  return WindowsDirectory() + "/registro.ini";
}

std::vector<std::string> MbrolaVoiceDirectories() {
  std::vector<std::string> dirs;
  if (const char* env = std::getenv("FALARE_MBROLA_DIRS"); env && *env) {
    std::string s = env;
    std::size_t start = 0;
    // Entries are separated by colons, and empty ones are skipped: "a::b:" gives a and b.
    while (start <= s.size()) {
      std::size_t end = s.find(':', start);
      if (end == std::string::npos) end = s.size();
      if (end > start) dirs.push_back(s.substr(start, end - start));
      start = end + 1;
    }
    return dirs;
  }
  return {"/usr/share/mbrola", "/usr/local/share/mbrola"};
}

bool ReadRegistryValue(RegistryRoot root, std::string_view path, std::uint32_t expectedType,
                       std::vector<std::uint8_t>& data) {
  // The key is taken from before index p - 1 and the value name from p on, so p == 0 leaves no key
  // to split.
  std::size_t p = LastCharPosition('\\', path);
  if (p == 0) return false;
  std::string key = RootName(root) + "\\" + NormalizeKey(path.substr(0, p - 1));
  std::string valueName(path.substr(p));
  std::uint32_t type = 0;
  std::vector<std::uint8_t> got;
  // The file is asked first, so an entry there takes precedence over an installed voice file.
  if (!FromFile(key, valueName, type, got) && !FromMachine(root, key, valueName, type, got))
    return false;
  // On a type mismatch the result is false and data keeps its old contents.
  if (type != expectedType) return false;
  data = std::move(got);
  return true;
}

}  // namespace falare::platform
