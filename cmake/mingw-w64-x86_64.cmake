# Cross build for 64-bit Windows with Debian's MinGW-w64 (packages mingw-w64,
# g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The -posix compilers, because only their runtime has std::thread and
# std::mutex (GoogleTest uses both); the -win32 ones have neither.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PAVIX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PAVIX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PAVIX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PAVIX_MINGW_TRIPLET}-windres)

# Headers and libraries come from the MinGW tree (and from the prefixes the
# caller adds, such as a GoogleTest built with this same file); programs run
# during the build are the build machine's own.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${PAVIX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
