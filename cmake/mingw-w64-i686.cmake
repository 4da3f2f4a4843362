# Toolchain file: 32-bit Windows (i686) with mingw-w64; programs run under wine (wine32).
set(ZEL_MINGW_TRIPLET i686-w64-mingw32)
set(ZEL_MINGW_PROCESSOR x86)
set(ZEL_WINE wine)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
# SSE2 arithmetic instead of the x87 unit's excess precision, so that floating-point results
# (the size dialog's conversions, the camera framing) are those of the 64-bit build.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
