# 64-bit Arm Linux as clang compiles it, the compiler a Mac's tool is built
# with on the Mac's CPU (the 16-byte chunks as NEON vectors): aarch64.cmake
# with clang and lld in place of Debian's GCC cross compiler, against the
# same cross libraries.
include(${CMAKE_CURRENT_LIST_DIR}/aarch64.cmake)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${POWERFACTS_CROSS_TRIPLE})
# GoogleTest's project enables C as well.
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${POWERFACTS_CROSS_TRIPLE})
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -fuse-ld=lld")
