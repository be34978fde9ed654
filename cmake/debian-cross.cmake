# Shared part of the toolchain files for Debian's cross compilers
# (linux-arm64.cmake, linux-armhf.cmake). The including file sets
# VORTELLA_CROSS_TRIPLET, VORTELLA_DEBIAN_ARCH and VORTELLA_QEMU first.
#
# The target's libraries come from Debian's multi-arch packages
# (dpkg --add-architecture <arch>; libgtest-dev:<arch>, libfaketime:<arch>
# for the tests): they live in /usr/lib/<triplet>, which CMake searches
# through CMAKE_LIBRARY_ARCHITECTURE. The test programs run under
# qemu-user, CMake's cross-compiling emulator; the program itself is found
# by the tests and started through the same emulator (VORTELLA_EMULATOR).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_LIBRARY_ARCHITECTURE ${VORTELLA_CROSS_TRIPLET})

find_program(CMAKE_CXX_COMPILER NAMES ${VORTELLA_CROSS_TRIPLET}-g++ ${VORTELLA_CROSS_TRIPLET}-g++-12 REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${VORTELLA_CROSS_TRIPLET}-gcc ${VORTELLA_CROSS_TRIPLET}-gcc-12)
find_program(CMAKE_STRIP NAMES ${VORTELLA_CROSS_TRIPLET}-strip)

# Only the target's own directories: never a library of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VORTELLA_CROSS_TRIPLET} /)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VORTELLA_QEMU_PROGRAM ${VORTELLA_QEMU})
if(VORTELLA_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VORTELLA_QEMU_PROGRAM})
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VORTELLA_DEBIAN_ARCH})
