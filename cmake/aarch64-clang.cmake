# 64-bit Arm Linux as clang compiles it, the compiler a Mac's tool is built
# with on the Mac's CPU (the 16-byte chunks as NEON vectors), against
# Debian's aarch64 cross libraries, linked statically by lld and run under
# qemu-user: see linux-cross.cmake, whose GCC this replaces.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(POWERFACTS_CROSS_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${POWERFACTS_CROSS_TRIPLE})
# GoogleTest's project enables C as well.
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${POWERFACTS_CROSS_TRIPLE})
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -fuse-ld=lld")
