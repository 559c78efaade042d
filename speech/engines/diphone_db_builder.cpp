#include "speech/engines/diphone_db_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/mbrola.h"
#include "platform/resample.h"
#include "speech/engines/diphone_synth.h"

namespace falare {
namespace {

namespace fs = std::filesystem;

constexpr int kMbrolaRate = 16000;
constexpr int kUnitRate = 11025;
constexpr int kSilenceMs = 60;
constexpr int kPitch = 115;  // the level pitch of unstressed syllables

const char* const kOnsets[] = {"b", "d", "f", "g", "j", "k", "l", "lh", "m", "n", "nh",
                               "p", "r", "rr", "s", "t", "v", "x", "z", "tch", "dj", "kw", "gw"};
const char kVowels[] = {'a', 'e', 'i', 'o', 'u'};

// Durations in milliseconds at the middle speed.
int Duration(const std::string& p) {
  if (p == "a" || p == "e" || p == "i" || p == "o" || p == "u") return 125;
  if (p.size() == 2 && p[1] == 'n') return 140;  // an en in on un
  if (p == "p" || p == "t" || p == "k" || p == "b" || p == "d" || p == "g") return 70;
  if (p == "f" || p == "s" || p == "x" || p == "v" || p == "z" || p == "j") return 85;
  if (p == "rr") return 80;
  return 60;  // liquids, nasals, glides, r2
}

double SpeedFactor(int level) {
  static const double factors[] = {1.3, 1.15, 1.0, 0.88, 0.76};
  return factors[std::clamp(level, 1, 5) - 1];
}

std::string Nasal(const std::string& p) {
  if (p == "w") return "un";
  if (p == "y") return "in";
  if (p.size() == 1 && std::string("aeiou").find(p[0]) != std::string::npos) return p + "n";
  return p;
}

// The pitch of a toned unit (Hz), as a Brazilian speaker says a statement: consonants before the
// vowel at `onset`; from the vowel's start to the unit's end the pitch goes from `start` through
// `turn` (at the share `turnAt` of that stretch) to `end`. A stressed syllable inside the phrase
// rises and comes back to the level, so the next unit joins it without a step (also the first of
// the next word, which follows with no silence between); the last one starts a little high and
// falls; what follows it stays low. The vowel of the last stressed syllable is a little longer,
// as phrase ends are.
struct Contour {
  double onset, start, turnAt, turn, end, lengthening;
};
Contour ContourOf(UnitTone tone) {
  switch (tone) {
    case UnitTone::Accent: return {115, 116, 0.35, 134, 115, 1.0};
    case UnitTone::Nucleus: return {120, 124, 0.3, 119, 96, 1.15};
    case UnitTone::Low: return {98, 97, 0.5, 94, 90, 1.0};
    case UnitTone::Level: break;
  }
  return {kPitch, kPitch, 0.5, kPitch, kPitch, 1.0};
}

double PitchAt(const Contour& c, double share) {
  if (share <= c.turnAt) return c.start + (c.turn - c.start) * share / c.turnAt;
  return c.turn + (c.end - c.turn) * (share - c.turnAt) / (1.0 - c.turnAt);
}

bool IsVowelPhoneme(const std::string& p) {
  return !p.empty() && std::string("aeiou@").find(p[0]) != std::string::npos;
}

// MBROLA's pitch points for each phoneme ("0 f 50 f 100 f").
std::vector<std::string> PitchPoints(const std::vector<std::string>& phonemes, const std::vector<int>& durations,
                                     const Contour& c) {
  std::size_t vowel = 0;
  while (vowel < phonemes.size() && !IsVowelPhoneme(phonemes[vowel])) ++vowel;
  if (vowel == phonemes.size()) vowel = 0;  // a consonant alone: all of it follows the contour
  int stretch = 0;
  for (std::size_t i = vowel; i < phonemes.size(); ++i) stretch += durations[i];
  std::vector<std::string> points;
  int at = 0;
  for (std::size_t i = 0; i < phonemes.size(); ++i) {
    char text[64];
    if (i < vowel) {
      std::snprintf(text, sizeof text, " 0 %.0f 100 %.0f", c.onset, i + 1 == vowel ? c.start : c.onset);
    } else {
      const double from = static_cast<double>(at) / stretch, to = static_cast<double>(at + durations[i]) / stretch;
      std::snprintf(text, sizeof text, " 0 %.0f 50 %.0f 100 %.0f", PitchAt(c, from), PitchAt(c, (from + to) / 2),
                    PitchAt(c, to));
      at += durations[i];
    }
    points.push_back(text);
  }
  return points;
}

// Where one phoneme lies in a unit's samples.
struct PhonemeSpan {
  std::string phoneme;
  std::size_t begin = 0, end = 0;
};

// Samples of one unit at 16000 Hz, cut between the two carrier silences, with the phonemes'
// spans.
bool SynthesizeUnit(const std::vector<std::string>& phonemes, UnitTone tone, double speed,
                    std::vector<float>& out, std::vector<PhonemeSpan>& spans, std::string& error) {
  using namespace platform;
  const Contour contour = ContourOf(tone);
  std::vector<int> durations;
  int total = 0;
  for (const std::string& p : phonemes) {
    double d = Duration(p) * speed;
    if (IsVowelPhoneme(p)) d *= contour.lengthening;
    // The stop of an affricate is short; its fricative carries it.
    if (phonemes.size() > 1 && (p == "t" || p == "d") && (phonemes[1] == "x" || phonemes[1] == "j")) d /= 2;
    durations.push_back(static_cast<int>(std::lround(d)));
    total += durations.back();
  }
  const std::vector<std::string> pitch = PitchPoints(phonemes, durations, contour);
  // The carrier silences take the pitch of the unit's edges, so MBROLA glides nowhere.
  const std::string before = " 0 " + std::to_string(std::lround(contour.onset));
  const std::string after = " 0 " + std::to_string(std::lround(contour.end));
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) reset_MBR();
    bool ok = write_MBR(("_ " + std::to_string(kSilenceMs) + before).c_str()) >= 0;
    for (std::size_t i = 0; i < phonemes.size() && ok; ++i)
      ok = write_MBR((phonemes[i] + " " + std::to_string(durations[i]) + pitch[i]).c_str()) >= 0;
    ok = ok && write_MBR(("_ " + std::to_string(kSilenceMs) + after).c_str()) >= 0;
    flush_MBR();
    std::vector<std::int16_t> all;
    std::int16_t buffer[4096];
    for (int got; (got = read_MBR(buffer, 4096)) > 0;) all.insert(all.end(), buffer, buffer + got);
    TakeMbrolaWarnings();
    if (!ok || lastError_MBR() != 0) {
      error = "MBROLA: " + lastErrorStr_MBR();
      continue;
    }
    const std::size_t start = static_cast<std::size_t>(kSilenceMs * kMbrolaRate / 1000);
    std::size_t end = start + static_cast<std::size_t>(total) * kMbrolaRate / 1000;
    end = std::min(end, all.size());
    out.clear();
    for (std::size_t i = start; i < end; ++i) out.push_back(all[i] / 32768.0f);
    spans.clear();
    std::size_t at = 0;
    for (std::size_t i = 0; i < phonemes.size(); ++i) {
      const std::size_t next = std::min(out.size(), at + static_cast<std::size_t>(durations[i]) * kMbrolaRate / 1000);
      spans.push_back({phonemes[i], at, next});
      at = next;
    }
    return true;
  }
  return false;
}

// Short fades at both ends keep the joins of whole units free of clicks (the synthesizer fades
// the end of a unit it cuts short itself).
void Fade(std::vector<float>& out) {
  const std::size_t fadeIn = std::min<std::size_t>(out.size(), 22), fadeOut = std::min<std::size_t>(out.size(), 44);
  for (std::size_t i = 0; i < fadeIn; ++i) out[i] *= static_cast<float>(i) / fadeIn;
  for (std::size_t i = 0; i < fadeOut; ++i) out[out.size() - 1 - i] *= static_cast<float>(i) / fadeOut;
}

bool IsFricative(const std::string& p) {
  return p == "s" || p == "x" || p == "f" || p == "z" || p == "j" || p == "v" || p == "s2";
}
bool IsStop(const std::string& p) {
  return p == "p" || p == "t" || p == "k" || p == "b" || p == "d" || p == "g";
}
bool IsVoiced(const std::string& p) { return p != "p" && p != "t" && p != "k" && p != "f" && p != "s" && p != "x"; }

float Rms(const std::vector<float>& x, std::size_t begin, std::size_t end) {
  double sum = 0;
  for (std::size_t i = begin; i < end; ++i) sum += static_cast<double>(x[i]) * x[i];
  return end > begin ? static_cast<float>(std::sqrt(sum / static_cast<double>(end - begin))) : 0.0f;
}
float Peak(const std::vector<float>& x, std::size_t begin, std::size_t end) {
  float peak = 0;
  for (std::size_t i = begin; i < end; ++i) peak = std::max(peak, std::fabs(x[i]));
  return peak;
}

// Loudness of the vowels over the whole inventory (median RMS and median peak of the vowel
// spans), the reference the consonants are levelled against.
struct VowelLevel {
  float rms = 0, peak = 0;
};
VowelLevel MeasureVowels(const std::vector<std::vector<float>>& sounds,
                         const std::vector<std::vector<PhonemeSpan>>& spans) {
  std::vector<float> rms, peak;
  for (std::size_t k = 0; k < sounds.size(); ++k)
    for (const PhonemeSpan& s : spans[k])
      if (IsVowelPhoneme(s.phoneme) && s.end > s.begin) {
        rms.push_back(Rms(sounds[k], s.begin, s.end));
        peak.push_back(Peak(sounds[k], s.begin, s.end));
      }
  if (rms.empty()) return {};
  std::nth_element(rms.begin(), rms.begin() + static_cast<std::ptrdiff_t>(rms.size() / 2), rms.end());
  std::nth_element(peak.begin(), peak.begin() + static_cast<std::ptrdiff_t>(peak.size() / 2), peak.end());
  return {rms[rms.size() / 2], peak[peak.size() / 2]};
}

// The voice's fricatives and stop bursts are far quieter than its vowels; at 8 bits they sink
// into the noise floor and a final s is lost. Each fricative is raised to a set share of the
// vowels' loudness and each stop's burst to a share of their peak (never lowered, at most
// kMaxRaise, never above the vowels' peak), the gain gliding over a few milliseconds at each
// phoneme boundary so that no step is made.
void LevelConsonants(std::vector<float>& x, const std::vector<PhonemeSpan>& spans, const VowelLevel& vowels) {
  constexpr float kFricativeShare = 0.45f, kStopShare = 0.5f, kMaxRaise = 8.0f;
  constexpr std::size_t kGlide = kUnitRate * 4 / 1000;
  if (vowels.rms <= 0 || spans.empty()) return;
  std::vector<float> gains;
  for (const PhonemeSpan& s : spans) {
    float g = 1.0f;
    const float peak = Peak(x, s.begin, s.end);
    if (IsFricative(s.phoneme)) {
      const float rms = Rms(x, s.begin, s.end);
      if (rms > 0) g = kFricativeShare * vowels.rms / rms;
    } else if (IsStop(s.phoneme) && peak > 0) {
      g = kStopShare * vowels.peak / peak;
    }
    g = std::clamp(g, 1.0f, kMaxRaise);
    if (peak > 0) g = std::max(1.0f, std::min(g, vowels.peak / peak));
    gains.push_back(g);
  }
  std::vector<float> curve(x.size(), gains.back());
  for (std::size_t k = 0; k < spans.size(); ++k)
    for (std::size_t i = spans[k].begin; i < spans[k].end && i < x.size(); ++i) curve[i] = gains[k];
  // Linear glides centred on each boundary between spans of different gain.
  for (std::size_t k = 1; k < spans.size(); ++k) {
    const float a = gains[k - 1], b = gains[k];
    if (a == b) continue;
    const std::size_t at = spans[k].begin;
    const std::size_t from = at > kGlide / 2 ? at - kGlide / 2 : 0, to = std::min(x.size(), at + kGlide / 2);
    for (std::size_t i = from; i < to; ++i)
      curve[i] = a + (b - a) * static_cast<float>(i - from) / static_cast<float>(to - from);
  }
  for (std::size_t i = 0; i < x.size(); ++i) x[i] *= curve[i];
}

bool Resample(const std::vector<float>& in, std::vector<float>& out, std::string& error) {
  return platform::ResampleMono(in, kMbrolaRate, kUnitRate, out, error);
}

bool CopyFile(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) error = "cópia de " + from.string() + ": " + ec.message();
  return !ec;
}

}  // namespace

VoiceLevelSettings DefaultVoiceSettings(int level) {
  // No silence between words at any level: the units join them as running speech does.
  static const VoiceLevelSettings table[] = {
      {"DIFONES1", 150, 500, 0}, {"DIFONES2", 250, 450, 0}, {"DIFONES3", 350, 400, 0},
      {"DIFONES4", 450, 350, 0}, {"DIFONES5", 550, 300, 0}};
  return table[std::clamp(level, 1, 5) - 1];
}

std::vector<std::string> DiphoneInventory() {
  std::vector<std::string> names;
  for (char v : kVowels) {
    names.push_back(std::string("$") + v);
    names.push_back(std::string("$") + v + "CIRC");
    names.push_back(std::string("$") + v + "w");
    names.push_back(std::string("$") + v + "y");
  }
  for (const char* c : kOnsets) {
    if (std::string(c) != "kw" && std::string(c) != "gw") names.push_back(std::string("$") + c);
    for (char v : kVowels) {
      names.push_back(std::string("$") + c + v);
      // "$tchaCIRC" has 9 characters: the index keeps its first 8, as the synthesizer looks it up.
      names.push_back(std::string("$") + c + v + "CIRC");
    }
  }
  for (const char* n : {"$w", "$y", "$nn", "$awTIL", "$ayTIL", "$oyTIL", "$uyTIL", "$eyCIRC", "$ewCIRC"})
    names.push_back(n);
  // Every unit with a voiced sound again at the three pitches of the phrase; voiceless
  // consonants have no pitch to carry.
  const std::size_t level = names.size();
  for (std::size_t k = 0; k < level; ++k) {
    const std::vector<std::string> phonemes = UnitPhonemes(names[k]);
    if (std::none_of(phonemes.begin(), phonemes.end(), [](const std::string& p) { return IsVoiced(p); })) continue;
    for (UnitTone tone : {UnitTone::Accent, UnitTone::Nucleus, UnitTone::Low})
      names.push_back(TonePrefix(tone) + names[k].substr(1));
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

UnitTone UnitToneOf(std::string_view name) {
  for (UnitTone tone : {UnitTone::Accent, UnitTone::Nucleus, UnitTone::Low})
    if (!name.empty() && name[0] == TonePrefix(tone)) return tone;
  return UnitTone::Level;
}

std::vector<std::string> UnitPhonemes(std::string_view name) {
  if (name.empty() || (name[0] != '$' && UnitToneOf(name) == UnitTone::Level)) return {};
  std::string s(name.substr(1));
  std::vector<std::string> ph;
  std::size_t i = 0;
  auto starts = [&](const char* t) { return s.compare(i, std::char_traits<char>::length(t), t) == 0; };
  while (i < s.size()) {
    if (starts("CIRC") || starts("TIL")) {
      if (ph.empty()) return {};
      ph.back() = Nasal(ph.back());
      i += starts("CIRC") ? 4 : 3;
      continue;
    }
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    const std::string rest = [&] {
      std::string r = s.substr(i);
      for (char& ch : r) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return r;
    }();
    if (rest.rfind("tch", 0) == 0) {
      ph.insert(ph.end(), {"t", "x"});
      i += 3;
    } else if (rest.rfind("dj", 0) == 0) {
      ph.insert(ph.end(), {"d", "j"});
      i += 2;
    } else if (rest.rfind("lh", 0) == 0 || rest.rfind("nh", 0) == 0 || rest.rfind("rr", 0) == 0) {
      ph.push_back(rest.substr(0, 2));
      i += 2;
    } else if (rest.rfind("nn", 0) == 0) {
      ph.push_back("n");
      i += 2;
    } else if (std::string("aeiouwybdfgjklmnprstvxz").find(c) != std::string::npos) {
      ph.push_back(std::string(1, c));
      ++i;
    } else if (c == 'c' || c == 'q') {
      ph.push_back("k");
      ++i;
    } else {
      return {};
    }
  }
  // A flap alone ends in silence, which the voice lacks after "r": its final variant instead.
  if (ph.size() == 1 && ph[0] == "r") ph[0] = "r2";
  return ph;
}

bool WriteDiphoneDatabase(const std::string& stemPath, std::vector<DiphoneUnit> units, std::string& error) {
  for (DiphoneUnit& u : units) {
    for (char& c : u.first)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (u.first.size() > 8) u.first.resize(8);
    if (u.second.size() > 65535) u.second.resize(65535);
  }
  std::stable_sort(units.begin(), units.end(), [](const DiphoneUnit& a, const DiphoneUnit& b) { return a.first < b.first; });
  units.erase(std::unique(units.begin(), units.end(),
                          [](const DiphoneUnit& a, const DiphoneUnit& b) { return a.first == b.first; }),
              units.end());
  const std::string ind = stemPath + ".IND", dif = stemPath + ".DIF";
  std::ofstream i(ind + ".tmp", std::ios::binary | std::ios::trunc), d(dif + ".tmp", std::ios::binary | std::ios::trunc);
  if (!i || !d) {
    error = "não foi possível criar " + stemPath + ".IND/.DIF";
    return false;
  }
  std::uint32_t offset = 0;
  for (const DiphoneUnit& u : units) {
    i << EncodeDiphoneRecord(u.first, static_cast<std::uint16_t>(u.second.size()), offset);
    d.write(reinterpret_cast<const char*>(u.second.data()), static_cast<std::streamsize>(u.second.size()));
    offset += static_cast<std::uint32_t>(u.second.size());
  }
  i.close();
  d.close();
  if (!i || !d) {
    error = "erro ao gravar " + stemPath + ".IND/.DIF";
    return false;
  }
  std::error_code ec;
  fs::rename(ind + ".tmp", ind, ec);
  if (!ec) fs::rename(dif + ".tmp", dif, ec);
  if (ec) {
    error = "erro ao gravar " + stemPath + ": " + ec.message();
    return false;
  }
  return true;
}

bool BuildDiphoneDatabases(const DiphoneBuildOptions& options, std::string& error,
                           const std::function<void(const std::string&)>& progress) {
  using namespace platform;
  std::error_code ec;
  fs::create_directories(options.outputDirectory, ec);
  if (!fs::is_directory(options.outputDirectory, ec)) {
    error = "diretório de saída não pode ser criado: " + options.outputDirectory;
    return false;
  }
  if (!options.translatorDirectory.empty()) {
    for (const char* f : {"regras.rgr", "portug.exc"})
      if (!CopyFile(fs::path(options.translatorDirectory) / f, fs::path(options.outputDirectory) / f, error))
        return false;
  }
  if (!LoadMbrola()) {
    error = "sintetizador MBROLA não encontrado (instale o pacote mbrola)";
    return false;
  }
  if (init_MBR(options.voicePath.c_str()) < 0) {
    error = "voz do MBROLA não pôde ser aberta: " + options.voicePath;
    UnloadMbrola();
    return false;
  }
  const std::vector<std::string> inventory = DiphoneInventory();
  bool ok = true;
  for (int level : options.levels) {
    if (level < 1 || level > 5) continue;
    const VoiceLevelSettings settings = DefaultVoiceSettings(level);
    if (progress) progress(settings.database + ": " + std::to_string(inventory.size()) + " unidades");
    std::vector<std::vector<float>> raws;
    std::vector<std::vector<PhonemeSpan>> spans;
    for (const std::string& name : inventory) {
      raws.emplace_back();
      spans.emplace_back();
      if (!SynthesizeUnit(UnitPhonemes(name), UnitToneOf(name), SpeedFactor(level), raws.back(), spans.back(),
                          error)) {
        error = name + ": " + error;
        ok = false;
        break;
      }
    }
    if (!ok) break;
    // Levelled at the units' own rate: much of a fricative's energy lies above what 11025
    // samples per second keep.
    std::vector<std::vector<float>> sounds;
    for (std::size_t k = 0; k < inventory.size() && ok; ++k) {
      sounds.emplace_back();
      if (!Resample(raws[k], sounds.back(), error)) {
        error = inventory[k] + ": " + error;
        ok = false;
      }
      for (PhonemeSpan& span : spans[k]) {
        span.begin = std::min(sounds.back().size(), span.begin * kUnitRate / kMbrolaRate);
        span.end = std::min(sounds.back().size(), span.end * kUnitRate / kMbrolaRate);
      }
    }
    if (!ok) break;
    const VowelLevel vowels = MeasureVowels(sounds, spans);
    float peak = 1e-6f;
    for (std::size_t k = 0; k < inventory.size(); ++k) {
      LevelConsonants(sounds[k], spans[k], vowels);
      Fade(sounds[k]);
      for (float x : sounds[k]) peak = std::max(peak, std::fabs(x));
    }
    // One gain for the whole database, so that units keep their loudness relative to each other.
    const float gain = std::min(4.0f, 0.9f / peak);
    std::vector<DiphoneUnit> units;
    for (std::size_t k = 0; k < inventory.size(); ++k) {
      std::vector<std::uint8_t> bytes;
      bytes.reserve(sounds[k].size());
      for (float x : sounds[k])
        bytes.push_back(static_cast<std::uint8_t>(std::clamp(std::lround(x * gain * 127.0f) + 128, 0L, 255L)));
      // Silence at the start of a unit that does not begin with a stop's closure would be heard
      // as a hole before it (the final "r" began with 29 ms of it, after every "mar", "falar").
      const std::vector<std::string> phonemes = UnitPhonemes(inventory[k]);
      if (!phonemes.empty() && !IsStop(phonemes[0])) {
        const auto first = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 128; });
        if (first != bytes.end()) bytes.erase(bytes.begin(), first);
      }
      units.emplace_back(inventory[k], std::move(bytes));
    }
    if (!WriteDiphoneDatabase((fs::path(options.outputDirectory) / settings.database).string(), std::move(units), error)) {
      ok = false;
      break;
    }
  }
  close_MBR();
  UnloadMbrola();
  return ok;
}

}  // namespace falare
