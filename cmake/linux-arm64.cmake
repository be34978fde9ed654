# Cross-compiling vortella for 64-bit ARM Linux (Raspberry Pi OS 64-bit,
# Debian arm64) with Debian's g++-aarch64-linux-gnu:
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-arm64.cmake
#   cmake --build build-arm64 && (cd build-arm64 && cpack -G DEB)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VORTELLA_CROSS_TRIPLET aarch64-linux-gnu)
set(VORTELLA_DEBIAN_ARCH arm64)
set(VORTELLA_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
