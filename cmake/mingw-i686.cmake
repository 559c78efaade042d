# 32-bit Windows with mingw-w64; programs built here run under Wine's 32-bit loader.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(FALARE_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
