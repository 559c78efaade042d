// The phone functions of the scripted "mbrola.dll". The partial build of the library leaves this
// file out, so that the binding must refuse it.
#include <windows.h>

#define MBR_EXPORT extern "C" __declspec(dllexport)

MBR_EXPORT void* WINAPI init_Phone(char*, float) { return nullptr; }
MBR_EXPORT void WINAPI reset_Phone(void*) {}
MBR_EXPORT void WINAPI close_Phone(void*) {}
MBR_EXPORT void* WINAPI appendf0_Phone(void* phone, float, float) { return phone; }
