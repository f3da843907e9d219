# Cross-compiling for Windows x64 with Debian's MinGW-w64 (posix thread model,
# which gives std::thread and std::mutex that JUCE and GoogleTest need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DRAVLIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${DRAVLIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DRAVLIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${DRAVLIN_MINGW_TRIPLE}-windres)
set(CMAKE_AR           ${DRAVLIN_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       ${DRAVLIN_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers for the target come from the MinGW sysroot (the static
# libpng, libjpeg and GoogleTest builds are named to CMake by
# scripts/build-windows.sh); programs, such as the native juceaide, come from
# the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${DRAVLIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The module must need nothing beside itself but Windows' own DLLs, so the
# C and C++ runtimes and winpthread are linked in statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
# The module ships without its symbol table (-s).
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -s")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -s")
