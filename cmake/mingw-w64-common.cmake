# Shared part of the toolchain files for Debian's mingw-w64
# (mingw-w64.cmake for 64-bit Windows, mingw-w64-i686.cmake for 32-bit):
# the including file sets CMAKE_SYSTEM_PROCESSOR and VORTELLA_MINGW_PREFIX.
#
# The executable is linked statically (see CMakeLists.txt), so it needs no
# libstdc++, libgcc or winpthread DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)

# The win32 thread model needs no winpthread at all; the posix one is linked
# in statically when it is the only one installed.
find_program(CMAKE_CXX_COMPILER NAMES ${VORTELLA_MINGW_PREFIX}-g++-win32 ${VORTELLA_MINGW_PREFIX}-g++
             REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${VORTELLA_MINGW_PREFIX}-gcc-win32 ${VORTELLA_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${VORTELLA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VORTELLA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
