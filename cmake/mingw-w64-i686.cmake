# Cross-compiling vortella.exe for 32-bit Windows with Debian's mingw-w64
# (package g++-mingw-w64-i686-win32, or mingw-w64 for both thread models):
#
#   cmake -S . -B build-windows32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
#   cmake --build build-windows32
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VORTELLA_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
