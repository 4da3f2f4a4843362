# One-command entry points. Each installs what is missing, configures, builds and runs.
#   make test       build and run the tests
#   make sanitize   the tests built with AddressSanitizer and UndefinedBehaviorSanitizer
#   make tsan       the thread tests built with ThreadSanitizer
#   make capture    the main job: a large capture of the built-in demo scene (demo.png)
JOBS ?= $(shell nproc)
# Warnings fail the build; WERROR=OFF lets a local build go on past them.
WERROR ?= ON
CAPTURE_ARGS ?= --size 6000x4000 --progress -o demo.png

.PHONY: deps build test sanitize tsan capture bench

deps:
	./scripts/install-deps

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_WERROR=$(WERROR)
	cmake --build build -j $(JOBS)

test: build
	cd build && ctest --output-on-failure -j $(JOBS)

sanitize: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=address,undefined \
		-DZEL_BUILD_BENCH=OFF -DZEL_WERROR=$(WERROR)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=thread \
		-DZEL_BUILD_BENCH=OFF -DZEL_WERROR=$(WERROR)
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L threads

capture: build
	./build/tools/zelcapture $(CAPTURE_ARGS)

bench: build
	./bench/run
