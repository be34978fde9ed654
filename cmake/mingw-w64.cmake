# Cross-compiling vortella.exe for 64-bit Windows with Debian's mingw-w64
# (package g++-mingw-w64-x86-64-win32, or mingw-w64 for both thread models):
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#   cmake --build build-windows
#
# The executable is linked statically (see CMakeLists.txt), so it needs no
# libstdc++, libgcc or winpthread DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VORTELLA_MINGW_PREFIX x86_64-w64-mingw32)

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
