// MBROLA on Windows: "mbrola.dll" loaded at run time by name. All 23 entry points of the library
// must be there or it is not used; only the ones the engine calls are ever called. The library's
// functions use the system's calling convention (WINAPI). Every call made while no library is
// loaded answers as a failure instead of jumping through a null pointer, and what the library
// hands back is checked before the engine uses it.
#include "platform/mbrola.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/text.h"
#include "platform/windows/mbrola_dll.h"

namespace falare::platform {
namespace {

using InitFn = int(WINAPI*)(char*);
using WriteFn = int(WINAPI*)(char*);
using FlushFn = int(WINAPI*)();
using ReadFn = int(WINAPI*)(short*, int);
using VoidFn = void(WINAPI*)();
using IntFn = int(WINAPI*)();
using ErrorStrFn = int(WINAPI*)(char*, int);
using SetIntFn = void(WINAPI*)(int);

// The library's exports, in the order they are looked up.
constexpr const char* kEntryPoints[kMbrolaEntryPointCount] = {
    "init_MBR",          "init_rename_MBR",    "write_MBR",          "flush_MBR",
    "read_MBR",          "readtype_MBR",       "close_MBR",          "reset_MBR",
    "lastError_MBR",     "lastErrorStr_MBR",   "setNoError_MBR",     "getNoError_MBR",
    "setFreq_MBR",       "getFreq_MBR",        "setVolumeRatio_MBR", "getVolumeRatio_MBR",
    "getVersion_MBR",    "getDatabaseInfo_MBR", "setParser_MBR",     "init_Phone",
    "reset_Phone",       "close_Phone",        "appendf0_Phone"};

enum Entry {
  kInit = 0, kWrite = 2, kFlush = 3, kRead = 4, kClose = 6, kReset = 7, kLastError = 8,
  kLastErrorStr = 9, kSetNoError = 10, kGetNoError = 11
};

HMODULE Library = nullptr;
FARPROC Entries[kMbrolaEntryPointCount] = {};
// Set when the library handed back something impossible (a negative or oversized sample
// count); reported through lastError_MBR until the next reset.
bool BindingError = false;

template <typename F>
F Fn(Entry e) {
  return Library ? reinterpret_cast<F>(reinterpret_cast<void*>(Entries[e])) : nullptr;
}

}  // namespace

const char* const* MbrolaEntryPointNames() { return kEntryPoints; }

bool LoadMbrolaLibrary(const char* fileName) {
  UnloadMbrola();
  HMODULE h = LoadLibraryA(fileName);
  if (!h) return false;
  FARPROC found[kMbrolaEntryPointCount];
  for (int i = 0; i < kMbrolaEntryPointCount; ++i) {
    found[i] = GetProcAddress(h, kEntryPoints[i]);
    if (!found[i]) {
      FreeLibrary(h);
      return false;
    }
  }
  Library = h;
  std::memcpy(Entries, found, sizeof Entries);
  BindingError = false;
  return true;
}

bool LoadMbrola() { return LoadMbrolaLibrary("mbrola.dll"); }

std::string MbrolaInstallAdvice() {
  return std::string("instale o MBROLA para Windows, que põe o mbrola.dll onde os programas o acham, e a voz br4"_w);
}

void UnloadMbrola() {
  if (!Library) return;
  FreeLibrary(Library);
  Library = nullptr;
  std::memset(Entries, 0, sizeof Entries);
}

bool MbrolaLoaded() { return Library != nullptr; }

bool MbrolaUsesProgram() { return false; }

int init_MBR(const char* databasePath) {
  auto f = Fn<InitFn>(kInit);
  if (!f || !databasePath) return -1;
  std::string path(databasePath);  // the library's parameter is not const
  return f(path.data());
}

int write_MBR(const char* line) {
  auto f = Fn<WriteFn>(kWrite);
  if (!f || !line) return -1;
  std::string copy(line);
  return f(copy.data());
}

void flush_MBR() {
  if (auto f = Fn<FlushFn>(kFlush)) f();
}

int read_MBR(std::int16_t* buffer, int wanted) {
  auto f = Fn<ReadFn>(kRead);
  if (!f || !buffer || wanted <= 0) return 0;
  const int got = f(buffer, wanted);
  if (got < 0 || got > wanted) {
    BindingError = true;
    return 0;
  }
  return got;
}

void reset_MBR() {
  BindingError = false;
  if (auto f = Fn<VoidFn>(kReset)) f();
}

int lastError_MBR() {
  if (BindingError) return 1;
  auto f = Fn<IntFn>(kLastError);
  return f ? f() : 0;
}

std::string lastErrorStr_MBR() {
  if (BindingError) return "mbrola.dll returned an invalid sample count";
  auto f = Fn<ErrorStrFn>(kLastErrorStr);
  if (!f) return Library ? std::string() : std::string("mbrola.dll is not loaded");
  char text[256] = {};
  f(text, static_cast<int>(sizeof text - 1));
  text[sizeof text - 1] = '\0';
  return text;
}

void setNoError_MBR(int noError) {
  if (auto f = Fn<SetIntFn>(kSetNoError)) f(noError);
}

int getNoError_MBR() {
  auto f = Fn<IntFn>(kGetNoError);
  return f ? f() : 0;
}

void close_MBR() {
  if (auto f = Fn<VoidFn>(kClose)) f();
}

// The library runs inside the process: there is no child to wait for, stop or listen to.
void SetMbrolaStallTimeout(int) {}
int MbrolaChildPid() { return 0; }
std::string TakeMbrolaWarnings() { return std::string(); }

}  // namespace falare::platform
