# The Windows build (cross-compiled with cmake/mingw-w64-*.cmake): every module and program in
# one folder, bin/, so that programs find the DLLs next to them; DLLs named without a prefix
# (ZelMMediaCapture.dll); the compiler's runtime linked in statically, so that no mingw DLL has
# to be shipped (and not re-exported by the DLLs); no benchmarks (Google Benchmark has no Windows build here); GoogleTest built
# from Debian's sources for the tests.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_SHARED_LIBRARY_PREFIX "")
add_link_options(-static -Wl,--exclude-libs,ALL)
set(ZEL_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks" FORCE)

set(ZEL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build for Windows")
if(EXISTS ${ZEL_GOOGLETEST_SOURCE}/CMakeLists.txt AND NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ZEL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
