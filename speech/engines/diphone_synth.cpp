/*
 * Turns translated phonetic text into sound by joining 8-bit, 11025 samples-per-second units from
 * a diphone database: a .IND index of 15-byte records and a .DIF file of samples.
 * StartDiphoneSynthesizer must run first: it opens both files, loads the translator's rules and
 * exceptions, and allocates the sound buffer, whose size SpeakDiphones checks before doing
 * anything. SpeakDiphones splits the text into tokens with NextToken. SpeakToken breaks each token
 * into unit strings, and SpeakUnits names the units and gives each a tone. SpeakUnit looks each
 * name up, and when a unit is missing it rebuilds it from smaller pieces. All of them share
 * file-level state: the buffer and its fill, the text position, the tone flags and the counters
 * that TakeDiphoneUnitCounts hands out and clears.
 */
#include "speech/engines/diphone_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "console/keyboard.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "speech/engines/diphone_translator.h"
#include "speech/engines/wave_output.h"
#include "speech/frontend/speech.h"
#include "speech/frontend/word_voice.h"

namespace falare {

// Set by OpenDiphoneFiles from the profile and always ending in a separator after a successful
// open; the database, rule and exception file names are appended to it directly.
std::string DiphoneDirectory;

namespace {

// Index record layout: byte 0 is the name length, bytes 1..8 the name, bytes 9..10 the unit length
// and bytes 11..14 the offset into the .DIF file, both little-endian.
constexpr std::size_t kRecordBytes = 15;
// Capacity of the sound buffer, header included; Append flushes before this is reached.
constexpr std::size_t kBufferBytes = 64000;
// Room for the WAV header at the front of the buffer, so a SoundFill equal to this means the
// buffer holds no samples.
constexpr std::size_t kHeaderBytes = 44;
constexpr std::size_t kMaxToken = 40;
// Longest unit name that SpeakUnits builds and SpeakUnit accepts; longer names are truncated.
constexpr std::size_t kMaxName = 12;

// FindEntry runs a binary search over these entries, so the index file must list names in
// ascending byte order.
struct DiphoneIndexEntry {
  std::string name;  // upper case, at most 8 characters
  std::uint32_t length = 0;
  std::uint32_t offset = 0;
};

std::vector<DiphoneIndexEntry> DiphoneIndex;
std::FILE* DiphoneData = nullptr;
// Holds exactly kBufferBytes while the synthesizer is started and is empty otherwise;
// SpeakDiphones uses its size as the started test.
std::vector<std::uint8_t> SoundBuffer;
// Offset of the next free byte in SoundBuffer.
std::size_t SoundFill = kHeaderBytes;
std::size_t TextPosition = 0;  // 0-based here
// While true, units are spoken whole instead of being shortened by UnitCut. A stressed vowel in
// SpeakUnits sets it for the rest of that call, and it is cleared at the call's end, at a "[" and
// at each new text.
bool WholeUnits = false;

// The phrase's intonation (see UnitTone): where its last stressed vowel stands in the unit text,
// whether the token being spoken holds it, whether it has been spoken, and whether the token's
// stressed unit has had its tone (a syllable said in several units carries it once).
std::size_t NucleusPosition = std::string_view::npos;
bool TokenHoldsNucleus = false;
bool PastNucleus = false;
bool TokenAccented = false;

// Samples trimmed from the end of each unit longer than two characters, with UnitMinimum as the
// floor for the result; a negative floor counts as 0. WordGap is silence in samples.
// SetDiphoneTuning sets all three.
std::int32_t UnitCut = 400;
std::int32_t UnitMinimum = 0;
std::int32_t WordGap = 100;
// Pauses are in samples at 11025 per second, so 8000 is about 0.73 s; AppendSilence emits whole
// hundreds only.
constexpr std::int32_t PeriodPause = 8000;
constexpr std::int32_t CommaPause = 4000;
constexpr std::int32_t SemicolonPause = 6000;
constexpr std::int32_t ColonPause = 8000;

// When set, it receives every flushed WAV image in place of playback.
DiphoneSoundSink Sink;
// The fixed seed makes the noise filler the same on every run.
std::minstd_rand Random(12345);

// Bookkeeping of the unit names (see DiphoneUnitCounts).
DiphoneUnitCounts Counts;
// Running totals that SpeakUnit compares before and after a top-level unit, to tell a silent unit
// from one that produced only noise.
std::uint64_t BytesAppended = 0;
std::uint64_t NoiseAppended = 0;
// Nesting depth of SpeakUnit, so that fallback pieces are not counted as names of their own.
int UnitDepth = 0;

// Upper-case vowels mark stress, and the glides w and y count as vowels here.
bool IsVowel(unsigned char c) {
  switch (c) {
    case 'A': case 'E': case 'I': case 'O': case 'U':
    case 'a': case 'e': case 'i': case 'o': case 'u': case 'w': case 'y': return true;
    default: return false;
  }
}
// Only lower-case letters count, so stressed vowels, marks and "h" are never consonants.
bool IsConsonant(unsigned char c) {
  return c >= 'a' && c <= 'z' && !IsVowel(c) && c != 'h';
}
bool IsGlide(unsigned char c) { return c == 'w' || c == 'y'; }
bool IsNasalMark(unsigned char c) { return c == '^' || c == '~'; }
bool IsStressed(unsigned char c) {
  return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U';
}

// Maps a suite path to a local one and converts it from CP1252 to UTF-8.
std::string LocalPath(const std::string& suitePath) {
  return Cp1252ToUtf8(platform::MapPath(suitePath));
}

bool IsDirectory(const std::string& suitePath) {
  std::error_code ec;
  return std::filesystem::is_directory(LocalPath(suitePath), ec);
}

// An empty directory becomes a lone backslash.
void EndWithSeparator(std::string& dir) {
  if (dir.empty() || (dir.back() != '\\' && dir.back() != '/')) dir += '\\';
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// The database file as named, else with its stem in upper or lower case (Linux file names
// keep their case; the suite's names are written either way).
std::string FindDatabaseFile(const std::string& extension) {
  // Tries the stem as configured, then upper-cased, then lower-cased, each with the extension as
  // given and then lower-cased. If none exists, the as-configured path is returned, so the
  // caller's open fails.
  for (const std::string& stem : {DiphoneDatabase, UpperAscii(DiphoneDatabase), LowerAscii(DiphoneDatabase)}) {
    for (const std::string& ext : {extension, LowerAscii(extension)}) {
      const std::string path = LocalPath(DiphoneDirectory + stem + ext);
      if (platform::FileExists(path)) return path;
    }
  }
  return LocalPath(DiphoneDirectory + DiphoneDatabase + extension);
}

// Reads the whole index; a trailing partial record is ignored.
bool ReadIndex(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DiphoneIndex.clear();
  // Integer division drops a trailing partial record.
  const std::size_t count = all.size() / kRecordBytes;
  DiphoneIndex.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto* r = reinterpret_cast<const unsigned char*>(all.data() + i * kRecordBytes);
    DiphoneIndexEntry e;
    // The length byte is capped at 8, so a corrupt length never reads past the name field.
    e.name.assign(reinterpret_cast<const char*>(r + 1), std::min<std::size_t>(r[0], 8));
    // Example: bytes 0x10 and 0x27 give 0x2710, a length of 10000 samples.
    e.length = r[9] | (r[10] << 8);
    e.offset = r[11] | (r[12] << 8) | (r[13] << 16) | (static_cast<std::uint32_t>(r[14]) << 24);
    DiphoneIndex.push_back(std::move(e));
  }
  return true;
}

bool OpenDiphoneFiles() {
  // The letters directory must exist as well, since unit names starting with "_" are loaded from
  // it as WAV files.
  ReadLettersDirectory();
  if (!IsDirectory(LettersDirectory)) return false;
  // The configured value is read with a limit of 79 characters.
  DiphoneDirectory = platform::ReadProfileString(platform::BareIniPath(), "TRADUTOR", "DIRDIFONES",
                                                 "c:\\falwin\\som\\difones", 79);
  if (!IsDirectory(DiphoneDirectory)) return false;
  EndWithSeparator(DiphoneDirectory);
  if (DiphoneDatabase.empty()) return false;
  if (!ReadIndex(FindDatabaseFile(".IND"))) return false;
  DiphoneData = std::fopen(FindDatabaseFile(".DIF").c_str(), "rb");
  if (!DiphoneData) return false;
  // Records whose unit does not lie wholly inside the sound data are left out.
  std::uint64_t size = 0;
  // If the size cannot be determined it stays 0, and every record with a nonzero offset or length
  // is then dropped.
  if (std::fseek(DiphoneData, 0, SEEK_END) == 0) {
    const long end = std::ftell(DiphoneData);
    if (end > 0) size = static_cast<std::uint64_t>(end);
  }
  std::erase_if(DiphoneIndex, [size](const DiphoneIndexEntry& e) {
    return static_cast<std::uint64_t>(e.offset) + e.length > size;
  });
  return true;
}

// Plays the piece collected so far. The last piece of a text is waited for. A piece before it
// is only queued: wave output copies it into its slots, so the buffer is filled again while it
// plays and the next piece follows it on the same device, with no gap that a late program could
// open between them (nothing is queued while a key waits: it would not be heard).
void FlushSound(bool last) {
  // Nothing is played for an empty buffer.
  if (SoundFill == kHeaderBytes) return;
  // The header describes the data as 11025 samples per second, 8 bits, mono.
  InitWaveHeader(SoundBuffer.data(), static_cast<std::int32_t>(SoundFill - kHeaderBytes), 11025, 8, 1);
  if (Sink) {
    Sink(SoundBuffer.data());
  } else if (last) {
    PlaySoundImage(SoundBuffer.data());
  } else if (!(WaveKeyStops && KeyWaiting())) {
    WaitSpeechIdle();
    PlayWaveImage(SoundBuffer.data());
  }
  SoundFill = kHeaderBytes;
}

void EnsureRoom(std::size_t n) {
  // The test uses >=, so a chunk that would exactly fill the buffer still causes a flush first.
  if (SoundFill + n >= kBufferBytes) FlushSound(false);
}

// Appends samples, cut to what the buffer can hold.
void Append(const std::uint8_t* data, std::size_t n) {
  EnsureRoom(n);
  // After a flush the whole capacity minus the header is free, so only a chunk larger than 63956
  // bytes is truncated.
  n = std::min(n, kBufferBytes - SoundFill);
  std::memcpy(SoundBuffer.data() + SoundFill, data, n);
  SoundFill += n;
  BytesAppended += n;
}

void AppendSilence(std::int32_t n) {
  if (n <= 0) return;
  // 128 is the midpoint of unsigned 8-bit samples, which is silence; 250 samples requested gives
  // 200.
  static const std::vector<std::uint8_t> step(100, 128);
  for (std::int32_t k = n / 100; k > 0; --k) Append(step.data(), step.size());
}

void AppendNoise() {
  std::uint8_t noise[300];
  std::uniform_int_distribution<int> spread(0, 79);
  // Values run from 88 to 167, a band about 40 either side of the midpoint.
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(88 + spread(Random));
  Append(noise, sizeof noise);
  NoiseAppended += sizeof noise;
}

std::uint32_t Get32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool SameId(const unsigned char* id, const char* want) {
  for (int i = 0; i < 4; ++i)
    if (std::toupper(id[i]) != std::toupper(static_cast<unsigned char>(want[i]))) return false;
  return true;
}

// Requires "RIFF" at the start and a "fmt " chunk at byte 12. It then walks the chunks to "data",
// cuts that chunk to the file's end and to the buffer's capacity, and appends it. It returns false
// on any short read or on empty data.
bool LoadLetterSound(const std::string& name) {
  std::ifstream in(LocalPath(LettersDirectory + name + ".wav"), std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::uint64_t fileSize = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in.tellg()));
  in.seekg(0);
  unsigned char head[20];
  if (!in.read(reinterpret_cast<char*>(head), 20)) return false;
  if (std::memcmp(head, "RIFF", 4) != 0 || !SameId(head + 12, "fmt ")) return false;
  // The fmt chunk's size sits at byte 16 and its body starts at byte 20; with a size of 16, the
  // next chunk header is at byte 36.
  std::uint64_t pos = 20 + static_cast<std::uint64_t>(Get32(head + 16));
  for (;;) {
    unsigned char chunk[8];
    if (pos + 8 > fileSize) return false;
    in.seekg(static_cast<std::streamoff>(pos));
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) return false;
    const std::uint64_t size = Get32(chunk + 4);
    if (SameId(chunk, "data")) {
      const std::uint64_t present = std::min<std::uint64_t>(size, fileSize - (pos + 8));
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(present, kBufferBytes - kHeaderBytes));
      if (n == 0) return false;
      std::vector<std::uint8_t> data(n);
      if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(n))) return false;
      Append(data.data(), n);
      return true;
    }
    pos += 8 + size;  // passed over without storing it
  }
}

// A unit cut short stops mid-waveform; this many samples (about 4 ms) before the cut fade to the
// middle value, so that no step is heard where it meets the next unit or silence.
constexpr std::size_t kCutFade = 44;

// The gain rises linearly from 0 at the last sample: with a fade of 44, the last sample becomes
// exactly 128 and the one 22 from the end keeps half its swing.
void FadeOut(std::uint8_t* data, std::size_t n) {
  const std::size_t fade = std::min(n, kCutFade);
  for (std::size_t i = 0; i < fade; ++i) {
    std::uint8_t& s = data[n - 1 - i];
    const double gain = static_cast<double>(i) / static_cast<double>(fade);
    s = static_cast<std::uint8_t>(std::lround(128.0 + (s - 128.0) * gain));
  }
}

// Standard binary search over DiphoneIndex with std::string comparison; it returns null when the
// name is absent or the index is empty.
const DiphoneIndexEntry* FindEntry(const std::string& key) {
  int low = 0, high = static_cast<int>(DiphoneIndex.size()) - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int c = key.compare(DiphoneIndex[middle].name);
    if (c == 0) return &DiphoneIndex[middle];
    if (c < 0) high = middle - 1;
    else low = middle + 1;
  }
  return nullptr;
}

bool LookupUnit(const std::string& name, bool whole, double factor, UnitTone tone) {
  // The index keeps 8 characters of a name; a longer name (a nasal "$tchiCIRC") is stored cut.
  const std::string key = UpperAscii(name.substr(0, 8));
  const DiphoneIndexEntry* hit = nullptr;
  // A unit with a non-level tone first looks for its tone variant, whose leading "$" is swapped
  // for the tone's prefix (for example "+KA" for "$KA"); failing that it falls back to the plain
  // unit.
  if (tone != UnitTone::Level && key.size() > 1 && key[0] == '$')
    hit = FindEntry(TonePrefix(tone) + key.substr(1));
  if (!hit) hit = FindEntry(key);
  if (!hit) return false;
  std::int64_t length = hit->length;
  // Example: a 3000-sample unit with a cut of 400 keeps 2600; a factor of 0.9 reads 2340, and
  // since that is short of 3000 the end is faded. A 300-sample unit with a minimum of 0 yields
  // nothing, yet still counts as found.
  if (!whole && name.size() > 2) {
    length = static_cast<std::int64_t>(hit->length) - UnitCut;
    if (length < UnitMinimum) length = std::min<std::int64_t>(hit->length, std::max(UnitMinimum, 0));
  }
  std::int64_t count = static_cast<std::int64_t>(static_cast<double>(length) * factor);
  count = std::clamp<std::int64_t>(count, 0, std::min<std::int64_t>(hit->length, kBufferBytes - kHeaderBytes));
  if (count == 0) return true;
  std::vector<std::uint8_t> data(static_cast<std::size_t>(count));
  // A failed seek is still reported as found, with no samples appended.
  if (!DiphoneData || std::fseek(DiphoneData, static_cast<long>(hit->offset), SEEK_SET) != 0) return true;
  const std::size_t got = std::fread(data.data(), 1, data.size(), DiphoneData);
  if (got < hit->length) FadeOut(data.data(), got);
  Append(data.data(), got);
  return true;
}

// The tone of the pieces a missing unit falls back to: the one before the vowel stays level
// (low after the phrase's fall), the nasal's closing "$nn" follows the fall.
UnitTone ToneBefore(UnitTone tone) { return tone == UnitTone::Low ? UnitTone::Low : UnitTone::Level; }
UnitTone ToneAfter(UnitTone tone) {
  return tone == UnitTone::Nucleus || tone == UnitTone::Low ? UnitTone::Low : UnitTone::Level;
}

// When the name is missing, it is rebuilt from pieces. For a name ending in a vowel, "$tra"
// becomes "$tr" at 0.9 of the factor, then "$a" at the unit's tone. For a nasal, "$kaCIRC" becomes
// "$k" and "$aCIRC". For a tilde, "$awTIL" becomes "$awCIRC" spoken whole, then "$nn", while
// "$iTIL" becomes "$i", then "$nn". A missing name of two characters or fewer is replaced by
// noise; any other missing name produces nothing.
void SpeakUnit(std::string name, bool whole, double factor, UnitTone tone) {
  if (name.size() > kMaxName) name.resize(kMaxName);
  const bool top = UnitDepth == 0;
  const std::uint64_t bytesBefore = BytesAppended, noiseBefore = NoiseAppended;
  ++UnitDepth;
  const bool found =
      !name.empty() && name[0] == '_' ? LoadLetterSound(name) : LookupUnit(name, whole, factor, tone);
  const std::size_t n = name.size();
  if (found) {
  } else if (n <= 2) {
    AppendNoise();
  } else if (IsVowel(static_cast<unsigned char>(name.back()))) {
    SpeakUnit(name.substr(0, n - 1), whole, 0.9 * factor, ToneBefore(tone));
    SpeakUnit(std::string("$") + name.back(), whole, factor, tone);
  } else if (n >= 7 && name.ends_with("CIRC")) {
    SpeakUnit(name.substr(0, n - 5), whole, 0.9 * factor, ToneBefore(tone));
    SpeakUnit("$" + name.substr(n - 5), whole, factor, tone);
  } else if (name.ends_with("TIL")) {
    const std::string base = name.substr(0, n - 3);
    const unsigned char last = base.empty() ? 0 : static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(base.back())));
    if (last == 'I' || last == 'U') SpeakUnit(base, whole, 0.9 * factor, tone);
    else SpeakUnit(base + "CIRC", true, 0.9 * factor, tone);
    // "$nn" uses a fixed factor of 0.9 rather than the caller's.
    SpeakUnit("$nn", false, 0.9, ToneAfter(tone));
  }
  --UnitDepth;
  // Only the outermost call is counted, under its own name, whether it was found directly or
  // rebuilt from pieces.
  if (top) {
    ++Counts.names;
    if (found) ++Counts.direct;
    else ++Counts.missing[UpperAscii(name)];
    const std::uint64_t produced = BytesAppended - bytesBefore;
    if (produced == 0) ++Counts.silent;
    else if (produced == NoiseAppended - noiseBefore) ++Counts.noiseOnly;
  }
}

// The tone of the next unit of the phrase; `stressed`: its name holds a stressed vowel.
UnitTone NextTone(bool stressed) {
  if (PastNucleus) return UnitTone::Low;
  if (!stressed || TokenAccented) return UnitTone::Level;
  TokenAccented = true;
  if (!TokenHoldsNucleus) return UnitTone::Accent;
  PastNucleus = true;
  return UnitTone::Nucleus;
}

// A "_" token becomes "_" followed by the decimal code of its second character, so "_," names the
// letter file "_44". Otherwise, characters gather after "$", and a "^" or "~" closes the unit with
// "CIRC" or "TIL": "ka^" becomes "$kaCIRC".
void SpeakUnits(std::string t, double factor) {
  if (t.size() > kMaxName) t.resize(kMaxName);
  if (t.empty()) return;
  if (t[0] == '_') {
    const std::string name = t.size() > 1 ? "_" + std::to_string(static_cast<unsigned char>(t[1])) : "_";
    SpeakUnit(name, WholeUnits, factor, UnitTone::Level);
    return;
  }
  std::string name = "$";
  bool stressed = false, nameStressed = false;
  for (char ch : t) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '^' || c == '~') {
      SpeakUnit(name + (c == '^' ? "CIRC" : "TIL"), WholeUnits, factor, NextTone(nameStressed));
      name = "$";
      nameStressed = false;
      continue;
    }
    if (IsStressed(c)) {
      // A unit spoken after the stressed vowel within this call is also spoken whole.
      WholeUnits = true;
      stressed = nameStressed = true;
    }
    if (name.size() < kMaxName) name.push_back(ch);
  }
  if (name != "$") SpeakUnit(name, WholeUnits, factor, NextTone(nameStressed));
  if (stressed) WholeUnits = false;
}

// Splits a token recursively into units. A leading consonant pair outside dj, nh, rr, ks and tch
// is split off ("pra" becomes "p", then "ra"). Next come a trailing "rr" and a trailing consonant,
// then a trailing glide and a trailing "s"; the shortened remainder is spoken faster, at 0.6 or
// 0.7.
void SpeakToken(const std::string& t, double factor) {
  const std::size_t n = t.size();
  if (n == 0) return;
  if (n == 1) {
    SpeakUnits(t, factor);
    return;
  }
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
  if (n > 2) {
    const std::string two = t.substr(0, 2);
    if (IsConsonant(at(0)) && IsConsonant(at(1)) && two != "dj" && two != "nh" && two != "rr" &&
        two != "ks" && t.substr(0, 3) != "tch") {
      SpeakUnits(t.substr(0, 1), 1.0);
      SpeakToken(t.substr(1), factor);
      return;
    }
    if (t.ends_with("rr")) {
      SpeakToken(t.substr(0, n - 2), factor);
      SpeakUnits("rr", factor);
      return;
    }
    if (IsConsonant(at(n - 1))) {
      SpeakToken(t.substr(0, n - 1), factor);
      SpeakToken(t.substr(n - 1), factor);
      return;
    }
  }
  if (IsGlide(at(n - 1))) {
    // "kaw" becomes "ka" at 0.6, then the unit "aw".
    if (IsVowel(at(n - 2)) && n > 2) {
      SpeakToken(t.substr(0, n - 1), 0.6);
      SpeakUnits(t.substr(n - 2), factor);
      return;
    }
    // "ka~w" becomes "ka^" at 0.6, then "aw~", which SpeakUnits names "$awTIL"; a three-character
    // token such as "a~w" gives only the last unit.
    if (IsNasalMark(at(n - 2)) && n >= 3) {
      if (n > 3) SpeakToken(at(n - 2) == '~' ? t.substr(0, n - 2) + "^" : t.substr(0, n - 1), 0.6);
      SpeakUnits(std::string{t[n - 3], t[n - 1], t[n - 2]}, factor);
      return;
    }
  }
  if (t != "_s" && t[n - 1] == 's') {
    SpeakToken(t.substr(0, n - 1), 0.7);
    SpeakUnits("s", factor);
    return;
  }
  SpeakUnits(t, factor);
}

// Reads up to a blank or "]" and consumes it. A "[" at the start clears WholeUnits. "_" always
// takes the next character with it, and "|" replaces the token with "_TRACO". A "/" is dropped,
// except that one met after more than 8 characters ends the token there.
std::string NextToken(std::string_view text, bool noPunctuationPauses) {
  std::string token;
  if (TextPosition < text.size() && text[TextPosition] == '[') {
    WholeUnits = false;
    ++TextPosition;
  }
  bool endedAtSlash = false;
  while (TextPosition < text.size() && text[TextPosition] != ' ' && text[TextPosition] != ']') {
    const char c = text[TextPosition];
    if (c == '/') {
      ++TextPosition;
      if (token.size() > 8) {
        endedAtSlash = true;
        break;
      }
    } else if (c == '_') {
      token.push_back('_');
      if (TextPosition + 1 < text.size()) token.push_back(text[TextPosition + 1]);
      TextPosition += 2;
    } else if (c == '|') {
      token = "_TRACO";
      ++TextPosition;
    } else {
      token.push_back(c);
      ++TextPosition;
    }
    if (token.size() > kMaxToken) token.resize(kMaxToken);
  }
  if (!endedAtSlash && TextPosition < text.size()) ++TextPosition;  // the blank or "]"
  // Punctuation tokens become silence and an empty token, unless the caller disables pauses.
  if (!noPunctuationPauses && token.size() == 2 && token[0] == '_') {
    std::int32_t pause = -1;
    switch (token[1]) {
      case ',': pause = CommaPause; break;
      case '.': pause = PeriodPause; break;
      case ';': pause = SemicolonPause; break;
      case ':': pause = ColonPause; break;
      default: break;
    }
    if (pause >= 0) {
      token.clear();
      AppendSilence(pause);
    }
  }
  return token;
}

}  // namespace

// Returns 0 when ready, 1 when the directories, index or data cannot be opened, and 2 when the
// rules or exceptions fail to load. It ends any earlier session first, so calling it twice is
// harmless.
std::int32_t StartDiphoneSynthesizer() {
  EndDiphoneSynthesizer();
  if (!OpenDiphoneFiles()) return 1;
  if (!LoadRules(LocalPath(DiphoneDirectory + "regras.rgr"))) return 2;
  if (!LoadExceptions(LocalPath(DiphoneDirectory + "portug.exc"))) return 2;
  SoundBuffer.assign(kBufferBytes, 128);
  SoundFill = kHeaderBytes;
  return 0;
}

// Emptying the buffer makes SpeakDiphones do nothing until the next start.
void EndDiphoneSynthesizer() {
  SoundBuffer.clear();
  SoundBuffer.shrink_to_fit();
  FreeRules();
  if (DiphoneData) std::fclose(DiphoneData);
  DiphoneData = nullptr;
  DiphoneIndex.clear();
}

void SetDiphoneTuning(std::int32_t cut, std::int32_t minimum, std::int32_t wordGap) {
  UnitCut = cut;
  UnitMinimum = minimum;
  WordGap = wordGap;
}

void SpeakDiphones(std::string_view text, bool noPunctuationPauses, bool phraseEnds) {
  if (SoundBuffer.size() != kBufferBytes) return;  // not started
  SoundFill = kHeaderBytes;
  TextPosition = 0;
  WholeUnits = false;
  // The last stressed vowel; a character after "_" is a letter's name, not a vowel.
  NucleusPosition = std::string_view::npos;
  // The nucleus is looked for only when the phrase ends; otherwise no token holds it and no unit
  // gets the nucleus or low tone.
  for (std::size_t i = 0; i < text.size() && phraseEnds; ++i) {
    if (text[i] == '_') ++i;
    else if (IsStressed(static_cast<unsigned char>(text[i]))) NucleusPosition = i;
  }
  PastNucleus = false;
  while (TextPosition < text.size()) {
    const std::size_t start = TextPosition;
    const std::string token = NextToken(text, noPunctuationPauses);
    // The span includes the separator that NextToken consumed.
    TokenHoldsNucleus = NucleusPosition >= start && NucleusPosition < TextPosition;
    TokenAccented = false;
    SpeakToken(token, 1.0);
    // The test reads the separator just consumed, so a word gap follows a token closed by "]" or
    // cut at a "/". None follows one ended by a blank, and none follows the text's last token.
    if (TextPosition < text.size() && TextPosition > 0 && text[TextPosition - 1] != ' ')
      AppendSilence(WordGap);
  }
  FlushSound(true);
}

// A level tone maps to "$", the same first character as a plain unit name.
char TonePrefix(UnitTone tone) {
  switch (tone) {
    case UnitTone::Accent: return '+';
    case UnitTone::Nucleus: return '!';
    case UnitTone::Low: return '.';
    case UnitTone::Level: break;
  }
  return '$';
}

void SetDiphoneSoundSink(DiphoneSoundSink sink) { Sink = std::move(sink); }

// Returns the counts gathered since the last call and starts them over.
DiphoneUnitCounts TakeDiphoneUnitCounts() {
  DiphoneUnitCounts c = Counts;
  Counts = {};
  return c;
}

// Writes the same layout that ReadIndex parses: a length of 10000 is stored as bytes 0x10 and
// 0x27.
std::string EncodeDiphoneRecord(std::string_view name, std::uint16_t length, std::uint32_t offset) {
  std::string r(kRecordBytes, '\0');
  const std::string upper = UpperAscii(std::string(name.substr(0, 8)));
  r[0] = static_cast<char>(upper.size());
  std::memcpy(r.data() + 1, upper.data(), upper.size());
  r[9] = static_cast<char>(length & 0xFF);
  r[10] = static_cast<char>(length >> 8);
  for (int i = 0; i < 4; ++i) r[11 + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
  return r;
}

// Counts only the records left after OpenDiphoneFiles dropped those outside the data file.
int DiphoneEntryCount() { return static_cast<int>(DiphoneIndex.size()); }

// Restores the tuning values to their initial defaults and clears the sink, counts and directory
// as well as the files.
void ResetDiphoneSynthesizerForTests() {
  EndDiphoneSynthesizer();
  UnitCut = 400;
  UnitMinimum = 0;
  WordGap = 100;
  WholeUnits = false;
  Sink = nullptr;
  Counts = {};
  DiphoneDirectory.clear();
}

}  // namespace falare
