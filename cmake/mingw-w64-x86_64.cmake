# Toolchain file: 64-bit Windows (x86_64) with mingw-w64; programs run under wine64.
set(ZEL_MINGW_TRIPLET x86_64-w64-mingw32)
set(ZEL_MINGW_PROCESSOR AMD64)
set(ZEL_WINE wine)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
