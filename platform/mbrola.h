// The MBROLA diphone synthesizer, bound with the entry points of its library: a shared
// libmbrola through dlopen when one is installed, otherwise a child process of the mbrola
// program ("mbrola -e DB - -.raw") that offers the same calls and meanings. Phoneme lines go
// in with write_MBR, flush_MBR makes their samples readable, read_MBR hands out 16-bit samples.
// No call waits without a bound: a child that dies or stops answering is reported through
// lastError_MBR and started again by the next reset_MBR.
#pragma once
#include <cstdint>
#include <string>

namespace falare::platform {

// Finds a synthesizer: the library, else the program (MBROLA_PROGRAM, else "mbrola" on PATH).
// False when neither exists.
bool LoadMbrola();
void UnloadMbrola();
// True when LoadMbrola chose the child process.
bool MbrolaUsesProgram();
// What to do when LoadMbrola finds nothing, in this system's terms (Windows-1252).
std::string MbrolaInstallAdvice();

// Opens the voice database at the given path; negative on failure.
int init_MBR(const char* databasePath);
// Sends one phoneme line (its line end may be included or not); negative on failure.
int write_MBR(const char* line);
// Ends the current utterance: all its samples become readable.
void flush_MBR();
// Copies up to `wanted` samples into the buffer; the number copied, 0 when none are ready.
// After flush_MBR, returns 0 only once every sample of the flushed input was handed out.
int read_MBR(std::int16_t* buffer, int wanted);
// Drops all pending input and output; restarts a child that died.
void reset_MBR();
// Non-zero after an error (a child that died, hung or could not be started).
int lastError_MBR();
// The text of the last error (empty when none).
std::string lastErrorStr_MBR();
void setNoError_MBR(int noError);
int getNoError_MBR();
void close_MBR();

// How long a call waits for a child that makes no progress before it gives up on it
// (default 8000 ms; 0 restores the default).
void SetMbrolaStallTimeout(int milliseconds);
// The child's process id (0 when none); lets tests stop it.
int MbrolaChildPid();
// Warnings the child wrote since the last call (unknown diphones and such), then cleared.
std::string TakeMbrolaWarnings();

}  // namespace falare::platform
