// What the Windows binding of MBROLA offers beyond platform/mbrola.h: loading a library of
// another file name (LoadMbrola uses "mbrola.dll") and the names it requires.
#pragma once

namespace falare::platform {

inline constexpr int kMbrolaEntryPointCount = 23;
// The entry points a library must export, in the order they are looked up.
const char* const* MbrolaEntryPointNames();

// Loads the library by file name (searched as LoadLibraryA searches) and binds every entry
// point; a library missing one is freed again and false returned.
bool LoadMbrolaLibrary(const char* fileName);
bool MbrolaLoaded();

}  // namespace falare::platform
