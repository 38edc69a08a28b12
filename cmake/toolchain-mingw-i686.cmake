# Cross compiler for 32-bit Windows: Debian's mingw-w64 i686, posix-thread
# variant (GoogleTest needs std::thread and friends).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(SONTRA52_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${SONTRA52_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SONTRA52_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SONTRA52_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SONTRA52_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the compiler's runtime (libgcc, libstdc++, winpthread) statically, so
# a driver only ever loads Windows system DLLs alongside ours.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
