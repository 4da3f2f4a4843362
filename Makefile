# One-command entry points. Each installs what is missing, configures, builds and runs.
#   make test       build and run the tests
#   make sanitize   the tests built with AddressSanitizer and UndefinedBehaviorSanitizer
#   make tsan       the thread tests built with ThreadSanitizer
#   make capture    the main job: a large capture of the built-in demo scene (demo.png)
#   make windows       the Windows build, 64-bit (build-win64/bin) and 32-bit (build-win32/bin)
#   make test-windows  the 64-bit Windows tests under Wine on a virtual X server (the Linux
#                      build too, whose captures the Windows build's must equal)
#   make test-windows32  the 32-bit Windows tests under Wine (adds Debian's i386 architecture)
JOBS ?= $(shell nproc)
# Warnings fail the build; WERROR=OFF lets a local build go on past them.
WERROR ?= ON
CAPTURE_ARGS ?= --size 6000x4000 --progress -o demo.png

.PHONY: deps configure build test sanitize tsan capture bench deps-windows windows test-windows test-windows32

WINDOWS_CONFIG = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_WERROR=$(WERROR)

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_WERROR=$(WERROR)

build: configure
	cmake --build build -j $(JOBS)

test: build
	cd build && ctest --output-on-failure -j $(JOBS)

# The leak checker's tracking of dynamic TLS (blocks of libraries loaded later, such as Mesa's
# driver) records bogus ranges on this toolchain and then crashes at exit, depending only on the
# process's memory layout; leaks are still found without it.
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

sanitize: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=address,undefined \
		-DZEL_BUILD_BENCH=OFF -DZEL_WERROR=$(WERROR)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)

tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=thread \
		-DZEL_BUILD_BENCH=OFF -DZEL_WERROR=$(WERROR)
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L threads

# Only the command and what it links, not the tests.
capture: configure
	cmake --build build -j $(JOBS) --target zelcapture
	./build/tools/zelcapture $(CAPTURE_ARGS)

bench: build
	./bench/run

deps-windows:
	./scripts/install-deps scripts/packages-windows.txt

windows: deps-windows
	cmake -S . -B build-win64 $(WINDOWS_CONFIG) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
	cmake --build build-win64 -j $(JOBS)
	cmake -S . -B build-win32 $(WINDOWS_CONFIG) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
	cmake --build build-win32 -j $(JOBS)

test-windows: windows build
	JOBS=$(JOBS) ./scripts/run-wine-tests build-win64

# The 32-bit pictures are not compared with the Linux build's: the i386 renderer's differ in a
# few pixels. The real-screen programs (win_*) are left out: with the i386 OpenGL libraries
# installed, 32-bit Wine on Debian 12 sees a 640 x 480 desktop instead of the X screen (see
# README). A program that fails is run a second time: once in a CI run a 32-bit program crashed
# under Wine as it ended, after its test had ended, and did not again in repeated runs.
test-windows32: windows
	if [ "$$(id -u)" -eq 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then \
		dpkg --add-architecture i386 && apt-get update; fi
	./scripts/install-deps scripts/packages-windows32.txt
	JOBS=$(JOBS) ZEL_LINUX_BUILD=none ./scripts/run-wine-tests build-win32 -E "^win_" \
		--repeat until-pass:2
