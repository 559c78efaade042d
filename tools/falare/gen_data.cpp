// falare gen-data [--out DIR]: builds into the data root every recording the program can ask
// for, spoken by Quira with the MBROLA voice: the mixer's messages, letters and symbols, number,
// time and signal words, the touch tones, and Quira's diphone list. Repeatable: a manifest keeps
// a fingerprint of what made each file, and a file is made again only when that changed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/mxmsg.h"
#include "platform/paths.h"
#include "platform/resample.h"
#include "platform/text.h"
#include "speech/engines/diphone_db_builder.h"
#include "speech/frontend/word_voice.h"
#include "speech/quira/diphone_probe.h"
#include "speech/quira/preprocess.h"
#include "speech/quira/quira.h"
#include "tools/falare/command.h"
#include "tools/falare/gen_data.h"

namespace falare::tool {
namespace fs = std::filesystem;
namespace {

// Bumped whenever the way files are made changes, so that everything is made again; that
// includes what Quira makes of a text (the recordings are spoken by it).
constexpr const char* kGeneratorVersion = "2";

struct Recording {
  std::string file;  // relative to the data root
  std::string text;  // Windows-1252, spoken by Quira
  bool letterFormat;  // 11025 Hz 8-bit (letters and words) or 16 kHz 16-bit (messages)
};

void Add(std::vector<Recording>& out, std::string file, std::string_view text, bool letters) {
  out.push_back({std::move(file), std::string(text), letters});
}

std::vector<Recording> Recordings() {
  std::vector<Recording> r;
  for (const std::string& key : CatalogueKeys()) Add(r, "som/mixerfal/" + key + ".wav", MessageText(key), false);

  // Every character the program can speak: its Portuguese name.
  for (int c = 32; c <= 255; ++c) {
    std::string name = CharacterRecordingText(static_cast<unsigned char>(c));
    if (!name.empty()) Add(r, "som/letras/_" + std::to_string(c) + ".wav", name, true);
  }

  // Number, time and signal words, the letters' phonetic words: each with what it says.
  for (const RecordedWord& w : RecordedWords()) Add(r, "som/letras/" + w.file + ".wav", w.text, true);
  return r;
}

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A canonical 44-byte header followed by the samples.
std::vector<std::uint8_t> WaveFile(const std::vector<std::uint8_t>& data, std::uint32_t rate, std::uint16_t bits) {
  std::vector<std::uint8_t> b(44);
  std::memcpy(&b[0], "RIFF", 4);
  Put32(b, 4, static_cast<std::uint32_t>(data.size() + 36));
  std::memcpy(&b[8], "WAVEfmt ", 8);
  Put32(b, 16, 16);
  Put16(b, 20, 1);
  Put16(b, 22, 1);
  Put32(b, 24, rate);
  Put32(b, 28, rate * bits / 8);
  Put16(b, 32, static_cast<std::uint16_t>(bits / 8));
  Put16(b, 34, bits);
  std::memcpy(&b[36], "data", 4);
  Put32(b, 40, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The 16-bit samples of a WAV file Quira wrote (after its 44-byte header).
std::vector<std::int16_t> ReadSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> s;
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
    s.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) | (static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
  return s;
}

// Silence cut from both ends, keeping a few milliseconds, so that words join without gaps.
std::vector<std::int16_t> Trim(const std::vector<std::int16_t>& s, std::uint32_t rate) {
  const int threshold = 400;
  std::size_t first = 0, last = s.size();
  while (first < s.size() && std::abs(s[first]) < threshold) ++first;
  while (last > first && std::abs(s[last - 1]) < threshold) --last;
  std::size_t margin = rate / 100;
  first = first > margin ? first - margin : 0;
  last = std::min(s.size(), last + margin);
  return {s.begin() + static_cast<std::ptrdiff_t>(first), s.begin() + static_cast<std::ptrdiff_t>(last)};
}

// False, with the converter's message, when the rate cannot be converted.
bool To8Bit11025(const std::vector<std::int16_t>& s, std::vector<std::uint8_t>& b, std::string& error) {
  std::vector<float> in(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) in[i] = s[i] / 32768.0f;
  std::vector<float> out;
  if (!platform::ResampleMono(in, 16000, 11025, out, error)) return false;
  b.resize(out.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    b[i] = static_cast<std::uint8_t>(std::clamp(std::lround(out[i] * 127.0f) + 128, 0L, 255L));
  return true;
}

std::vector<std::uint8_t> To16Bit(const std::vector<std::int16_t>& s) {
  std::vector<std::uint8_t> b(s.size() * 2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    b[2 * i] = static_cast<std::uint8_t>(s[i]);
    b[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(s[i]) >> 8);
  }
  return b;
}

// Touch tone of a key: its two standard frequencies for 120 ms, then 30 ms of silence.
std::vector<std::uint8_t> Dtmf(char key) {
  static const char* const kKeys = "123A456B789C*0#D";
  static const double kRows[4] = {697, 770, 852, 941}, kCols[4] = {1209, 1336, 1477, 1633};
  const char* p = std::strchr(kKeys, key);
  std::size_t idx = static_cast<std::size_t>(p - kKeys);
  double f1 = kRows[idx / 4], f2 = kCols[idx % 4];
  const int tone = 11025 * 120 / 1000, gap = 11025 * 30 / 1000;
  std::vector<std::uint8_t> b(static_cast<std::size_t>(tone + gap), 128);
  for (int i = 0; i < tone; ++i) {
    double t = i / 11025.0;
    double ramp = std::min({1.0, i / 110.0, (tone - i) / 110.0});  // no clicks at the edges
    double v = ramp * 0.45 * (std::sin(2 * M_PI * f1 * t) + std::sin(2 * M_PI * f2 * t));
    b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(128 + 127 * v / 0.9 * 0.9));
  }
  return b;
}

std::string Fingerprint(const std::string& what, const std::string& inputs) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a: stable across runs and machines
  for (unsigned char c : what + '\0' + inputs + '\0' + kGeneratorVersion) h = (h ^ c) * 1099511628211ull;
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  fs::path tmp = p;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  fs::rename(tmp, p);
  return true;
}

}  // namespace

int GenerateData(const std::string& outDir, bool quiet) {
  const fs::path out = outDir;
  const fs::path source = platform::DataRoot();
  std::error_code ec;
  fs::create_directories(out / "quira", ec);
  if (ec) {
    std::fprintf(stderr, "falare: não consegui criar %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  // Quira's hand-written data travels with the recordings when they go elsewhere.
  for (const char* f : {"portug.nrl", "portug.exc", "portug.abr", "portug.pro"}) {
    if (fs::equivalent(source / "quira", out / "quira", ec)) break;
    fs::copy_file(source / "quira" / f, out / "quira" / f, fs::copy_options::overwrite_existing, ec);
  }
  const std::string database = QuiraFindDatabase("br4");
  const fs::path dfn = out / "quira" / "portug.dfn";
  if (!fs::exists(dfn)) {
    if (!quiet) std::printf("Perguntando à voz %s quais difones ela tem...\n", database.c_str());
    std::string error;
    if (!ProbeDiphonesToFile(database, dfn.string(), error)) {
      std::fprintf(stderr, "falare: %s\n", error.c_str());
      return 1;
    }
  }
  std::string quiraInputs = database;
  for (const char* f : {"portug.nrl", "portug.exc", "portug.abr", "portug.pro", "portug.dfn"})
    quiraInputs += ReadFile(out / "quira" / f);

  // The manifest: one line per file, "fingerprint path".
  const fs::path manifestPath = out / "gen-data.manifest";
  std::map<std::string, std::string> manifest;
  {
    std::ifstream in(manifestPath);
    for (std::string fp, path; in >> fp >> path;) manifest[path] = fp;
  }
  auto upToDate = [&](const std::string& file, const std::string& fp) {
    auto it = manifest.find(file);
    return it != manifest.end() && it->second == fp && fs::exists(out / file);
  };
  auto saveManifest = [&] {
    std::ofstream o(manifestPath, std::ios::trunc);
    for (const auto& [path, fp] : manifest) o << fp << ' ' << path << '\n';
  };

  std::vector<Recording> recordings = Recordings();
  const fs::path scratch = out / ".gen-data.wav";
  std::size_t made = 0, kept = 0, done = 0;
  for (const Recording& rec : recordings) {
    ++done;
    const std::string fp = Fingerprint(rec.text + (rec.letterFormat ? "8" : "16"), quiraInputs);
    if (upToDate(rec.file, fp)) {
      ++kept;
      continue;
    }
    if (!quiet)
      std::printf("[%zu/%zu] %s: %s\n", done, recordings.size(), rec.file.c_str(), Cp1252ToUtf8(rec.text).c_str());
    QuiraSetOutputFile(scratch.string());
    bool ok = QuiraOpen(database, (out / "quira/portug.nrl").string(), (out / "quira/portug.exc").string(),
                        (out / "quira/portug.abr").string(), (out / "quira/portug.pro").string(), dfn.string());
    ok = ok && QuiraSpeak(rec.text);
    QuiraClose();
    if (!ok) {
      std::fprintf(stderr, "falare: Quira não conseguiu falar \"%s\": %s\n", Cp1252ToUtf8(rec.text).c_str(),
                   Cp1252ToUtf8(QuiraLastError()).c_str());
      saveManifest();
      return 1;
    }
    std::vector<std::int16_t> samples = Trim(ReadSamples(scratch.string()), 16000);
    std::vector<std::uint8_t> wav;
    if (rec.letterFormat) {
      std::vector<std::uint8_t> bytes;
      std::string error;
      if (!To8Bit11025(samples, bytes, error)) {
        std::fprintf(stderr, "falare: não consegui converter %s para 11025 Hz: %s\n", rec.file.c_str(),
                     error.c_str());
        saveManifest();
        return 1;
      }
      wav = WaveFile(bytes, 11025, 8);
    } else {
      wav = WaveFile(To16Bit(samples), 16000, 16);
    }
    if (!WriteFile(out / rec.file, wav)) {
      std::fprintf(stderr, "falare: não consegui gravar %s\n", (out / rec.file).c_str());
      saveManifest();
      return 1;
    }
    manifest[rec.file] = fp;
    ++made;
  }
  fs::remove(scratch, ec);

  for (char key : std::string("0123456789*#")) {
    std::string file = std::string("som/letras/dtmf_") + (key == '*' ? 'X' : key) + ".wav";
    const std::string fp = Fingerprint(file, "dtmf");
    if (upToDate(file, fp)) {
      ++kept;
      continue;
    }
    if (!WriteFile(out / file, WaveFile(Dtmf(key), 11025, 8))) return 1;
    manifest[file] = fp;
    ++made;
  }
  // The own voice's unit databases, made again when its rules or the voice change.
  {
    const std::string file = "som/difones/DIFONES3.IND";
    const std::string fp =
        Fingerprint("own voice", database + kDiphoneBuilderVersion + ReadFile(source / "difones" / "regras.rgr") +
                                     ReadFile(source / "difones" / "portug.exc"));
    if (upToDate(file, fp)) {
      ++kept;
    } else {
      if (!quiet) std::printf("Construindo a voz própria em %s\n", (out / "som/difones").c_str());
      if (BuildOwnVoice((out / "som" / "difones").string(), "", {}, quiet) != 0) {
        saveManifest();
        return 1;
      }
      manifest[file] = fp;
      ++made;
    }
  }
  saveManifest();
  if (!quiet) std::printf("Pronto: %zu arquivos feitos, %zu já estavam em dia, em %s\n", made, kept, out.c_str());
  return 0;
}

namespace {

int RunGenData(const std::vector<std::string>& args) {
  std::string out = platform::DataRoot();
  bool quiet = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size()) out = args[++i];
    else if (args[i].rfind("--out=", 0) == 0) out = args[i].substr(6);
    else if (args[i] == "--quiet") quiet = true;
    else return UsageError("gen-data", "argumento desconhecido: " + args[i]);
  }
  if (!platform::CanResample()) {
    std::fprintf(stderr, "falare: os dados são gerados no Linux (falare gen-data) e copiados para "
                         "%s; este sistema não converte a taxa de amostragem\n", out.c_str());
    return 1;
  }
  return GenerateData(out, quiet);
}

const FalareCommand kGenData(
    "gen-data", "gen-data [--out DIR] [--quiet]",
    "Grava, com a Quira e o MBROLA, as mensagens, letras, números e tons que o programa toca, e\n"
    "constrói a voz própria. Refaz só o que mudou desde a última vez.\n"
    "  --out DIR   pasta de dados (padrão: a do programa)\n"
    "  --quiet     só mostra erros",
    RunGenData);

}  // namespace
}  // namespace falare::tool
