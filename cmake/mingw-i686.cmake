# Cross-builds the 32-bit Windows console program with MinGW-w64 (Debian's
# g++-mingw-w64-i686-posix). The program is linked statically, so that it needs no DLL beyond
# the system's own. Where Wine is installed, the test programs run under it, in a Wine prefix of
# the build tree's own.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No time stamp in the PE header, so that the same commit links into the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")

find_program(VELTRAM_WINE wine)
if(VELTRAM_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  # No Mono or Gecko set-up in the prefix, and no Wine chatter in the tests' output. The top
  # CMakeLists.txt writes these settings into the build tree for whatever else runs its programs.
  set(VELTRAM_WINE_ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" WINEDEBUG=-all
                               "WINEDLLOVERRIDES=mscoree,mshtml=")
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env ${VELTRAM_WINE_ENVIRONMENT} ${VELTRAM_WINE})
endif()
