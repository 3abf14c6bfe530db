# Korvaltronique: top-level entry points. Everything is built into build/.
#   make        build the native module, engine, tests, benchmarks and programs
#   make test   install what is missing, build everything (plus sanitizer builds), run every test
#   make demo   install what the demo needs, build the renderer, render the demo pattern of each kit into demo/
#   make bench  build and run the benchmarks (the renderer's and engine's once per vector width)
#   make bench-versus  time the renderer program against wildmidi on the dense part (1 and 10 minutes)
#                into a Markdown table; settings in bench/render/versus-wildmidi
#   make win32  cross-build the 32-bit Windows DLL into build/win32 (make win64: the 64-bit one)
#   make test-hosts  build, then play the plug-in in the real hosts only (ctest -L hosts)
#   make install     build, then install below $(DESTDIR)$(PREFIX) (PREFIX=/usr/local); make uninstall
#   make install-user  build, then install into ~/.vst, ~/.lv2 and ~/.local; make uninstall-user
#   make deb         build/deb/korvaltronique_VERSION_amd64.deb (dpkg-buildpackage), checked by lintian
#   make windows-packages  build/windows: korvaltronique-VERSION-setup.exe (NSIS) and -windows.zip
#   make test-packages  make deb and windows-packages and check them (the Windows ones under Wine; the
#                    Debian package is installed only as root with CI=true or KORVAL_TEST_INSTALL_PACKAGES=1)
#   make tables  tabulate the engine's table values with this machine's maths library into
#                build/native/generated/ and report whether they agree with the committed ones

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
BUILD_TYPE ?= RelWithDebInfo
PREFIX ?= /usr/local
DESTDIR ?=

# The sanitizer runtimes of this toolchain place their shadow memory at fixed addresses and abort
# ("unexpected memory mapping") or hang on kernels that randomise mappings with more address bits than
# they expect. Sanitized programs (the test listing during the build included) therefore run with
# address randomisation off wherever setarch may turn it off.
SANITIZER_RUN := $(shell setarch "$$(uname -m)" -R true >/dev/null 2>&1 && echo 'setarch $(shell uname -m) -R')

.PHONY: all deps native scalar asan tsan win32 win64 test test-native test-scalar test-asan test-tsan test-win32 test-win64 test-hosts tables demo bench bench-versus format clean \
  install uninstall install-user uninstall-user deb windows-packages test-packages

all: native

deps:
	@bash .ci/install-deps

build/native/CMakeCache.txt:
	cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

native: build/native/CMakeCache.txt
	cmake --build build/native -j $(JOBS)

build/asan/CMakeCache.txt:
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVAL_SANITIZE="address;undefined" \
	  -DKORVAL_BUILD_BENCH=OFF $(CMAKE_FLAGS)

asan: build/asan/CMakeCache.txt
	$(SANITIZER_RUN) cmake --build build/asan -j $(JOBS)

build/tsan/CMakeCache.txt:
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVAL_SANITIZE=thread \
	  -DKORVAL_BUILD_BENCH=OFF $(CMAKE_FLAGS)

tsan: build/tsan/CMakeCache.txt
	$(SANITIZER_RUN) cmake --build build/tsan -j $(JOBS)

# Windows DLLs, cross-compiled with mingw-w64. Their tests run the Windows test host under Wine and
# compare its renders with the native module's, so they need the native build too.
WINDOWS_CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKORVAL_BUILD_BENCH=OFF -DKORVAL_BUILD_APPS=OFF \
  -DKORVAL_NATIVE_BUILD_DIR=$(CURDIR)/build/native $(CMAKE_FLAGS)

build/win32/CMakeCache.txt:
	cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-mingw32.cmake $(WINDOWS_CMAKE_FLAGS)

win32: build/win32/CMakeCache.txt
	cmake --build build/win32 -j $(JOBS)

build/win64/CMakeCache.txt:
	cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-mingw64.cmake $(WINDOWS_CMAKE_FLAGS)

win64: build/win64/CMakeCache.txt
	cmake --build build/win64 -j $(JOBS)

test-native: native
	cd build/native && ctest --output-on-failure -j $(JOBS)

# The host tests load and unload the plug-in module. The leak checker of this toolchain can crash at
# exit ("Tracer caught signal 11") while it walks the dynamic thread-local blocks of a module that was
# unloaded, depending on the process's memory layout; it therefore leaves those blocks alone. No module
# of ours keeps pointers in thread-local storage, so no leak can hide there.
test-asan: asan
	cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(SANITIZER_RUN) ctest --output-on-failure -j $(JOBS)

test-tsan: tsan
	cd build/tsan && TSAN_OPTIONS=halt_on_error=1 $(SANITIZER_RUN) ctest --output-on-failure -j $(JOBS)

# The engine with its plain-value vector lanes (what machines without SSE2 build), held to the same
# samples: the unit tests and the golden renders.
build/scalar/CMakeCache.txt:
	cmake -S . -B build/scalar -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_CXX_FLAGS=-DKORVAL_SCALAR_VECTORS \
	  -DKORVAL_BUILD_BENCH=OFF -DKORVAL_BUILD_APPS=OFF $(CMAKE_FLAGS)

scalar: build/scalar/CMakeCache.txt
	cmake --build build/scalar -j $(JOBS) --target korval_unit_tests korval_host_tests korvaltronique

test-scalar: scalar
	build/scalar/tests/korval_unit_tests --gtest_brief=1
	build/scalar/tests/korval_host_tests --gtest_brief=1 --gtest_filter='*GoldenRender.*'

# A test that hangs under Wine fails after WINE_TEST_TIMEOUT seconds instead of stalling the run.
WINE_TEST_TIMEOUT ?= 300
# With many tests starting at once Wine now and then fails to start a program at all ("ShellExecuteEx
# failed"); a failed test under Wine is run once more. The tests are deterministic, so a real failure
# fails again.
WINE_TEST_RUN = ctest --output-on-failure --timeout $(WINE_TEST_TIMEOUT) --repeat until-pass:2 -j $(JOBS)

# Each ends with how the DLL's renders compare with the native module's.
test-win32: native win32
	cd build/win32 && $(WINE_TEST_RUN)
	@cat build/win32/reference-comparison.txt

test-win64: native win64
	cd build/win64 && $(WINE_TEST_RUN)
	@cat build/win64/reference-comparison.txt

test-hosts: deps native win32
	cd build/native && ctest --output-on-failure -L hosts -j $(JOBS)
	cd build/win32 && ctest --output-on-failure -L hosts -j $(JOBS)

# A report, not a test: the committed values are what every build compiles, whatever this machine's
# maths library gives.
tables: native
	cmake --build build/native --target korval_math_table_report

test: deps
	$(MAKE) test-native
	$(MAKE) tables
	$(MAKE) test-scalar
	$(MAKE) test-asan
	$(MAKE) test-tsan
	$(MAKE) test-win32
	$(MAKE) test-win64
	$(MAKE) test-packages

# The module, the LV2 bundle, the renderer with its manual page, and the documents (cmake/Install.cmake).
install: native
	PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" tools/install-tree install build/native system

uninstall:
	PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" tools/install-tree uninstall build/native system

install-user: native
	tools/install-tree install build/native user

uninstall-user:
	tools/install-tree uninstall build/native user

deb:
	packaging/build-deb build/deb $(JOBS)

windows-packages: win32 win64
	packaging/build-windows build/windows build/win32 build/win64

# The packaged modules are compared with the native build's renders, so this needs the native build.
test-packages: native deb windows-packages
	tests/packaging/check-deb build/deb/korvaltronique_$$(tools/project-version)_amd64.deb build/native \
	  $$(tools/project-version)
	tests/packaging/check-windows-packages build/windows build/native build/win32 build/win64 \
	  $$(tools/project-version)

# The demo builds the renderer alone, without tests or benchmarks, so it needs only the few packages
# `install-deps --demo` installs.
demo:
	@bash .ci/install-deps --demo
	@[ -f build/demo/CMakeCache.txt ] || cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DKORVAL_BUILD_TESTS=OFF -DKORVAL_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build/demo -j $(JOBS) --target korvaltronique-render
	@mkdir -p demo
	@for kit in house elektro classic; do \
	  build/demo/korvaltronique-render --demo --kit $$kit -o demo/$$kit.wav || exit 1; \
	  sox -V1 demo/$$kit.wav -n spectrogram -x 1000 -o demo/$$kit.png -t "Korvaltronique demo, $$kit kit" || exit 1; \
	done
	@echo "Demo renders and their spectrograms:"
	@for kit in house elektro classic; do echo "  $$(pwd)/demo/$$kit.wav  $$(pwd)/demo/$$kit.png"; done

# The renderer and engine cases run once per vector width this machine runs (every width renders
# the same samples; the figures show what each buys).
LANE_WIDTHS ?= sse2 avx2 avx512

bench: deps native
	@for b in build/native/bench/korval_bench*; do [ -x "$$b" ] && [ "$${b##*/}" != korval_bench_render ] && "$$b"; done; true
	@for w in $(LANE_WIDTHS); do \
	  if build/native/tests/korval-lane-width-check $$w; then \
	    echo "== korval_bench_render, $$w lanes"; KORVAL_LANE_WIDTH=$$w build/native/bench/korval_bench_render; \
	  else echo "== $$w lanes: not run by this processor"; fi; \
	done

# Installs what it needs (the demo's packages, Google Benchmark, wildmidi and freepats) and builds the
# renderer alone into build/versus.
bench-versus:
	@JOBS="$(JOBS)" BUILD_TYPE="$(BUILD_TYPE)" CMAKE_FLAGS="$(CMAKE_FLAGS)" bench/render/versus-wildmidi

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build demo
