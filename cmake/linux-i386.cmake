# Linux on i686 (i386), with Debian's i686-linux-gnu cross compilers.
set(PRAC_CROSS_TRIPLET i686-linux-gnu)
set(PRAC_CROSS_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
