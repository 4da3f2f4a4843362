# Toolchain file: 32-bit Windows (i686) with mingw-w64; programs run under wine (wine32).
set(ZEL_MINGW_TRIPLET i686-w64-mingw32)
set(ZEL_MINGW_PROCESSOR x86)
set(ZEL_WINE wine)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
