# Linux on aarch64 (arm64), with Debian's aarch64-linux-gnu cross compilers.
set(PRAC_CROSS_TRIPLET aarch64-linux-gnu)
set(PRAC_CROSS_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
