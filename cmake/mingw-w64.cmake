# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix-thread variant, which has
# std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests run under wine; binaries are linked statically so that they need no DLLs beside them.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
# A Qt prefix cross-built for mingw-w64 (the unpacked qt6-mingw), for the desktop program.
if(VORN_QT_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VORN_QT_PREFIX})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORN_QT_PREFIX)
