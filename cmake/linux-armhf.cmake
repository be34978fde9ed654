# Cross-compiling vortella for 32-bit ARM Linux with hardware floating point
# (Raspberry Pi OS 32-bit, Debian armhf) with Debian's
# g++-arm-linux-gnueabihf:
#
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/linux-armhf.cmake
#   cmake --build build-armhf && (cd build-armhf && cpack -G DEB)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(VORTELLA_CROSS_TRIPLET arm-linux-gnueabihf)
set(VORTELLA_DEBIAN_ARCH armhf)
set(VORTELLA_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
