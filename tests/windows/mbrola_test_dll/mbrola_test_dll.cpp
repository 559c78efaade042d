// A scripted stand-in for "mbrola.dll", for the tests of the Windows binding. It exports the 23
// entry points of the real library with the same calling convention and answers the calls the
// engine makes in a way a test can predict:
// - init_MBR opens the named database file: a file that cannot be opened is a failure (-1);
// - a line "NAME DURATION [POS PITCH]..." makes DURATION * 16 samples (16000 per second), every
//   one of the value NAME[0] * 100; a line's samples become readable when the next line comes
//   or at a flush (the synthesizer needs the right-hand neighbour of a sound);
// - ";" lines are comments, "#" flushes, a line without a positive whole duration is an error;
// - the phoneme "zz" is unknown: an error, unless setNoError_MBR(1) asked to skip such sounds;
// - the phoneme "huge" makes read_MBR claim more samples than it was asked for, "neg" makes it
//   answer -5 (a misbehaving library the binding must survive).
// Besides, falare_test_calls() returns the names of the calls made so far, separated by blanks,
// and falare_test_clear() forgets them.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#define MBR_EXPORT extern "C" __declspec(dllexport)

namespace {

std::string Calls;
std::deque<short> Ready;    // readable samples
std::deque<short> Waiting;  // the last line's samples, until its neighbour or a flush
bool Open = false;
int NoError = 0;
int LastError = 0;
std::string LastErrorText;
int Frequency = 16000;
float VolumeRatio = 1.0f;
enum class Misbehave { None, Huge, Negative } Mode = Misbehave::None;

void Note(const char* name) {
  if (!Calls.empty()) Calls += ' ';
  Calls += name;
}

void Fail(const std::string& text) {
  LastError = 1;
  LastErrorText = text;
}

void Release() {
  Ready.insert(Ready.end(), Waiting.begin(), Waiting.end());
  Waiting.clear();
}

void Copy(char* out, int size, const std::string& text) {
  if (!out || size <= 0) return;
  std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
}

}  // namespace

MBR_EXPORT int WINAPI init_MBR(char* path) {
  Note("init_MBR");
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) {
    Fail("database not found");
    return -1;
  }
  std::fclose(f);
  Open = true;
  return 0;
}

MBR_EXPORT int WINAPI init_rename_MBR(char* path, char*, char*) { return init_MBR(path); }

MBR_EXPORT int WINAPI write_MBR(char* line) {
  Note("write_MBR");
  if (!Open) {
    Fail("not initialised");
    return -1;
  }
  std::string text(line ? line : "");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty() || text[0] == ';') return 1;
  if (text[0] == '#') {
    Release();
    return 1;
  }
  char name[32] = {};
  int duration = 0;
  if (std::sscanf(text.c_str(), "%31s %d", name, &duration) != 2 || duration <= 0) {
    Fail("malformed line: " + text);
    return -1;
  }
  Release();
  if (std::strcmp(name, "zz") == 0) {
    if (NoError) return 1;
    Fail("unknown phoneme zz");
    return -1;
  }
  if (std::strcmp(name, "huge") == 0) Mode = Misbehave::Huge;
  if (std::strcmp(name, "neg") == 0) Mode = Misbehave::Negative;
  Waiting.insert(Waiting.end(), static_cast<size_t>(duration) * 16,
                 static_cast<short>(static_cast<unsigned char>(name[0]) * 100));
  return 1;
}

MBR_EXPORT int WINAPI flush_MBR() {
  Note("flush_MBR");
  Release();
  return 1;
}

MBR_EXPORT int WINAPI read_MBR(short* buffer, int wanted) {
  Note("read_MBR");
  if (Mode == Misbehave::Negative && !Ready.empty()) return -5;
  if (Mode == Misbehave::Huge && !Ready.empty()) return wanted + 100;
  int n = 0;
  while (n < wanted && !Ready.empty()) {
    buffer[n++] = Ready.front();
    Ready.pop_front();
  }
  return n;
}

MBR_EXPORT int WINAPI readtype_MBR(void* buffer, int wanted, int) {
  return read_MBR(static_cast<short*>(buffer), wanted);
}

MBR_EXPORT void WINAPI close_MBR() {
  Note("close_MBR");
  Open = false;
  Ready.clear();
  Waiting.clear();
}

MBR_EXPORT void WINAPI reset_MBR() {
  Note("reset_MBR");
  Ready.clear();
  Waiting.clear();
  LastError = 0;
  LastErrorText.clear();
  Mode = Misbehave::None;
}

MBR_EXPORT int WINAPI lastError_MBR() { return LastError; }

MBR_EXPORT int WINAPI lastErrorStr_MBR(char* out, int size) {
  Copy(out, size, LastErrorText);
  return static_cast<int>(LastErrorText.size());
}

MBR_EXPORT void WINAPI setNoError_MBR(int value) {
  Calls += Calls.empty() ? "" : " ";
  Calls += "setNoError_MBR(" + std::to_string(value) + ")";
  NoError = value;
}

MBR_EXPORT int WINAPI getNoError_MBR() { return NoError; }
MBR_EXPORT void WINAPI setFreq_MBR(int hz) { Frequency = hz; }
MBR_EXPORT int WINAPI getFreq_MBR() { return Frequency; }
MBR_EXPORT void WINAPI setVolumeRatio_MBR(float ratio) { VolumeRatio = ratio; }
MBR_EXPORT float WINAPI getVolumeRatio_MBR() { return VolumeRatio; }

MBR_EXPORT void WINAPI getVersion_MBR(char* out, int size) { Copy(out, size, "test 1.0"); }

MBR_EXPORT int WINAPI getDatabaseInfo_MBR(char* out, int size, int) {
  Copy(out, size, "scripted test voice");
  return 19;
}

MBR_EXPORT int WINAPI setParser_MBR(void*) { return 0; }
// The phone functions are in phone_entries.cpp, which the partial build leaves out.

MBR_EXPORT const char* WINAPI falare_test_calls() { return Calls.c_str(); }
MBR_EXPORT void WINAPI falare_test_clear() { Calls.clear(); }
