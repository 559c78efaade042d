// The parts of SAPI 4 text-to-speech (ANSI forms) this program uses, declared here because
// mingw-w64 ships no SAPI 4 header: the identifiers, the mode record, the enumerator, the engine
// with its attributes, and the two notification sink interfaces. Methods are listed in their
// interface slot order; those the program never calls are still declared so that the slots
// line up.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <cstddef>

namespace falare::platform::sapi4 {

using QWORD = unsigned long long;

// Identifiers.
inline constexpr GUID CLSID_MMAudioDest = {0xCB96B400, 0xC743, 0x11CD, {0x80, 0xE5, 0x00, 0xAA, 0x00, 0x3E, 0x4B, 0x50}};
inline constexpr GUID IID_IAudioMultiMediaDevice = {0xB68AD320, 0xC743, 0x11CD, {0x80, 0xE5, 0x00, 0xAA, 0x00, 0x3E, 0x4B, 0x50}};
inline constexpr GUID CLSID_TTSEnumerator = {0xD67C0280, 0xC743, 0x11CD, {0x80, 0xE5, 0x00, 0xAA, 0x00, 0x3E, 0x4B, 0x50}};
inline constexpr GUID IID_ITTSEnum = {0x05EB6C6D, 0xDBAB, 0x11CD, {0xB3, 0xCA, 0x00, 0xAA, 0x00, 0x47, 0xBA, 0x4F}};
inline constexpr GUID IID_ITTSAttributes = {0x0FD6E2A1, 0xE77D, 0x11CD, {0xB3, 0xCA, 0x00, 0xAA, 0x00, 0x47, 0xBA, 0x4F}};
inline constexpr GUID IID_ITTSNotifySink = {0x05EB6C6F, 0xDBAB, 0x11CD, {0xB3, 0xCA, 0x00, 0xAA, 0x00, 0x47, 0xBA, 0x4F}};
inline constexpr GUID IID_ITTSBufNotifySink = {0xE4963D40, 0xC743, 0x11CD, {0x80, 0xE5, 0x00, 0xAA, 0x00, 0x3E, 0x4B, 0x50}};

// Character set of TextData: plain text.
inline constexpr int CHARSET_TEXT = 0;

// Lengths of the mode record's texts.
inline constexpr int kNameLength = 262;
inline constexpr int kDialectLength = 64;

struct LANGUAGEA {
  WORD LanguageID;
  char szDialect[kDialectLength];
};

// One engine mode, the ANSI layout (1424 bytes).
struct TTSMODEINFOA {
  GUID gEngineID;
  char szMfgName[kNameLength];
  char szProductName[kNameLength];
  GUID gModeID;
  char szModeName[kNameLength];
  LANGUAGEA language;
  char szSpeaker[kNameLength];
  char szStyle[kNameLength];
  WORD wGender;
  WORD wAge;
  DWORD dwFeatures;
  DWORD dwInterfaces;
  DWORD dwEngineFeatures;
};
static_assert(sizeof(TTSMODEINFOA) == 1424, "the mode record is 1424 bytes");
static_assert(offsetof(TTSMODEINFOA, gModeID) == 540, "mode identifier at byte 540");

// A block of data passed by value: its address and size.
struct SDATA {
  void* pData;
  DWORD dwSize;
};

struct TTSMOUTH;  // never looked into

struct ITTSCentralA;

struct ITTSEnumA : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, TTSMODEINFOA* modes, ULONG* fetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(ITTSEnumA** copy) = 0;
  virtual HRESULT STDMETHODCALLTYPE Select(GUID modeId, ITTSCentralA** central, IUnknown* audio) = 0;
};

struct ITTSCentralA : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Inject(const char* tag) = 0;
  virtual HRESULT STDMETHODCALLTYPE ModeGet(TTSMODEINFOA* mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE Phoneme(int charset, DWORD flags, SDATA text, SDATA* phonemes) = 0;
  virtual HRESULT STDMETHODCALLTYPE PosnGet(QWORD* position) = 0;
  virtual HRESULT STDMETHODCALLTYPE TextData(int charset, DWORD flags, SDATA text, void* notify,
                                             IID notifyInterface) = 0;
  virtual HRESULT STDMETHODCALLTYPE ToFileTime(QWORD* timeStamp, FILETIME* fileTime) = 0;
  virtual HRESULT STDMETHODCALLTYPE AudioPause() = 0;
  virtual HRESULT STDMETHODCALLTYPE AudioResume() = 0;
  virtual HRESULT STDMETHODCALLTYPE AudioReset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Register(void* notify, IID notifyInterface, DWORD* key) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnRegister(DWORD key) = 0;
};

struct ITTSAttributesA : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE PitchGet(WORD* pitch) = 0;
  virtual HRESULT STDMETHODCALLTYPE PitchSet(WORD pitch) = 0;
  virtual HRESULT STDMETHODCALLTYPE RealTimeGet(DWORD* realTime) = 0;
  virtual HRESULT STDMETHODCALLTYPE RealTimeSet(DWORD realTime) = 0;
  virtual HRESULT STDMETHODCALLTYPE SpeedGet(DWORD* speed) = 0;
  virtual HRESULT STDMETHODCALLTYPE SpeedSet(DWORD speed) = 0;
  virtual HRESULT STDMETHODCALLTYPE VolumeGet(DWORD* volume) = 0;
  virtual HRESULT STDMETHODCALLTYPE VolumeSet(DWORD volume) = 0;
};

struct ITTSNotifySinkA : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AttribChanged(DWORD attribute) = 0;
  virtual HRESULT STDMETHODCALLTYPE AudioStart(QWORD timeStamp) = 0;
  virtual HRESULT STDMETHODCALLTYPE AudioStop(QWORD timeStamp) = 0;
  virtual HRESULT STDMETHODCALLTYPE Visual(QWORD timeStamp, char ipaPhoneme, char enginePhoneme,
                                           DWORD hints, TTSMOUTH* mouth) = 0;
};

struct ITTSBufNotifySink : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE TextDataDone(QWORD timeStamp, DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE TextDataStarted(QWORD timeStamp) = 0;
  virtual HRESULT STDMETHODCALLTYPE BookMark(QWORD timeStamp, DWORD mark) = 0;
  virtual HRESULT STDMETHODCALLTYPE WordPosition(QWORD timeStamp, DWORD position) = 0;
};

}  // namespace falare::platform::sapi4
