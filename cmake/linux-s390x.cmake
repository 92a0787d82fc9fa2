# Linux on s390x (s390x), with Debian's s390x-linux-gnu cross compilers.
set(PRAC_CROSS_TRIPLET s390x-linux-gnu)
set(PRAC_CROSS_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
