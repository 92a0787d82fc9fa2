# Linux on armv7l (armhf), with Debian's arm-linux-gnueabihf cross compilers.
set(PRAC_CROSS_TRIPLET arm-linux-gnueabihf)
set(PRAC_CROSS_PROCESSOR armv7l)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
