# Cross-compiling vortella.exe for 64-bit Windows with Debian's mingw-w64
# (package g++-mingw-w64-x86-64-win32, or mingw-w64 for both thread models):
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#   cmake --build build-windows
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VORTELLA_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
