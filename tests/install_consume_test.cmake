# Installs the library into a fresh prefix and builds the example consumer against it, once with
# find_package and once with pkg-config and the compiler alone; runs both and checks the
# pictures they write. Also checks that the README's "Using the library" code is the example's.
#
# Run by CTest: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DGENERATOR=... -DMAKE_PROGRAM=...
#   -DCXX_COMPILER=... -DBUILD_TYPE=... -DSANITIZE=... -DPKG_CONFIG=... -P this file
cmake_minimum_required(VERSION 3.20)

set(work ${BUILD_DIR}/install_consume)
set(prefix ${work}/prefix)
set(example ${SOURCE_DIR}/examples/capture_viewer)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${work} RESULT_VARIABLE code
    OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${what} failed (${code}):\n${ARGN}\n${out}")
  endif()
endfunction()

# A BMP of 2000 x 1500 pixels: the signature, then width and height in the info header.
function(check_picture path)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} was not written")
  endif()
  file(READ ${path} header LIMIT 26 HEX)
  string(SUBSTRING "${header}" 0 4 signature)
  string(SUBSTRING "${header}" 36 16 size)
  if(NOT signature STREQUAL "424d" OR NOT size STREQUAL "d0070000dc050000")
    message(FATAL_ERROR "${path} is not a BMP of 2000 x 1500 (header ${header})")
  endif()
endfunction()

# The README shows the example's code as it stands.
file(READ ${SOURCE_DIR}/README.md readme)
file(READ ${example}/main.cpp source)
string(FIND "${readme}" "## Using the library" at)
if(at LESS 0)
  message(FATAL_ERROR "README.md has no \"Using the library\" section")
endif()
string(SUBSTRING "${readme}" ${at} -1 readme)
string(FIND "${readme}" "```cpp\n" start)
if(start LESS 0)
  message(FATAL_ERROR "README.md: no C++ block under \"Using the library\"")
endif()
math(EXPR start "${start} + 7")
string(SUBSTRING "${readme}" ${start} -1 readme)
string(FIND "${readme}" "\n```\n" end)
math(EXPR length "${end} + 1")
string(SUBSTRING "${readme}" 0 ${length} snippet)
if(NOT snippet STREQUAL source)
  message(FATAL_ERROR "README.md's \"Using the library\" code differs from ${example}/main.cpp")
endif()

run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The consumers are built like the library: same compiler, and its sanitizers, whose runtime
# must come first in a program that loads sanitized libraries.
set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE}")
endif()

run("configure the example" ${CMAKE_COMMAND} -S ${example} -B ${work}/cmake -G ${GENERATOR}
  -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_CXX_FLAGS=${flags} -DCMAKE_PREFIX_PATH=${prefix})
run("build the example" ${CMAKE_COMMAND} --build ${work}/cmake)
run("run the example" ${work}/cmake/capture_viewer ${work}/find_package.bmp)
check_picture(${work}/find_package.bmp)

set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs zelmmediacapture zelmmediacapture-refhost
  RESULT_VARIABLE code OUTPUT_VARIABLE pc ERROR_VARIABLE pc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "pkg-config failed: ${pc}")
endif()
separate_arguments(pc UNIX_COMMAND "${pc}")
run("compile the example with pkg-config" ${CXX_COMPILER} -std=c++20 ${flags} ${example}/main.cpp
  ${pc} -Wl,-rpath,${prefix}/lib -o ${work}/pkg_config_viewer)
run("run the pkg-config example" ${work}/pkg_config_viewer ${work}/pkg_config.bmp)
check_picture(${work}/pkg_config.bmp)

file(REMOVE_RECURSE ${work})
message(STATUS "installed, built and ran the example with find_package and pkg-config")
