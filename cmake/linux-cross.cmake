# Cross-building for Linux on another processor with Debian's cross
# compilers (g++-<triplet>). Included by the toolchain file of each target,
# which names PRAC_CROSS_TRIPLET and PRAC_CROSS_PROCESSOR. The programs
# link the target's C library dynamically, as Debian's packages do.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${PRAC_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${PRAC_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PRAC_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${PRAC_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
