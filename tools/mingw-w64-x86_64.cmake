# Cross-building for 64-bit Windows with Debian's mingw-w64. The -posix compilers give std::thread
# and std::mutex their full implementation; the default ones use win32 threads.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DALVO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DALVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DALVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DALVO_MINGW_TRIPLE}-windres)

# Libraries, headers and CMake packages come only from the mingw-w64 root and from the prefixes
# given on the command line (the libraries built by web/build-deps.sh); programs from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${DALVO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
