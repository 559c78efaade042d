# Shared by the two mingw-w64 toolchain files, which set FALARE_MINGW_TRIPLE first.
# Cross-compiling for Windows with Debian's mingw-w64 (posix thread model, for std::thread and
# std::mutex), everything linked statically so the .exe needs no runtime DLLs.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${FALARE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FALARE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FALARE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FALARE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
