# Cross-compiling for 64-bit Windows with MinGW-w64 (posix threads), used for
# the program, its Windows tests and the libraries built for them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries, headers and packages come only from MinGW's own folder and the
# libraries built for Windows (SPRELO_WINDOWS_PREFIXES, a list of install
# folders); the build machine's own never leak in. Programs run on the build
# machine, so they are looked up there.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${SPRELO_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The prefixes are passed on to try_compile projects as well.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SPRELO_WINDOWS_PREFIXES)

# Every program is linked statically, so no MinGW library must sit beside it:
# static archives only. std::print's support lives in libstdc++exp.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CXX_STANDARD_LIBRARIES "-lstdc++exp")

# Tests and other built programs run under Wine, through a runner that keeps
# what Wine leaves running off ctest's output pipe.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-test-program")
