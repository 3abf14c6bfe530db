# What both mingw-w64 toolchain files share. The posix thread model is chosen explicitly (not left to
# the system's alternatives) because its runtime gives the test host std::thread and keeps per-thread
# state in a DLL loaded at run time.
set(CMAKE_C_COMPILER ${KORVAL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVAL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVAL_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${KORVAL_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVAL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own runtime (libgcc, libstdc++, winpthread) is linked in, so a module or a program
# needs nothing beyond what a plain Windows installation has.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Programs built for the target run under Wine; the wrapper keeps Wine quiet, headless and in the
# build tree's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
