# Front door. `make demo` runs the service on its demo installation; `make test` runs every test.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
CLANG_BUILD ?= build-clang
RELEASE_BUILD ?= build-release
DEBUG_BUILD ?= build-debug
FUZZ_BUILD ?= build-fuzz
WINDOWS_BUILD ?= build-windows
SECONDS ?= 60
CMAKE_FLAGS ?=
DEMO_DIR ?= demo
DEMO_PORT ?= 8080

.PHONY: all deps build release debug package check-package check-format format test test-fast test-asan test-tsan test-clang demo bench bench-soak fuzz windows test-windows msi clean

all: build

deps:
	@bash scripts/deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF $(CMAKE_FLAGS)

$(TSAN_BUILD)/build.ninja:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE_THREAD=ON -DVELMORA_BENCH=OFF $(CMAKE_FLAGS)

$(CLANG_BUILD)/build.ninja:
	cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DVELMORA_THREAD_SAFETY=ON -DVELMORA_BENCH=OFF $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Everything `make build` builds, optimised without debug information, or unoptimised for a debugger.
$(RELEASE_BUILD)/build.ninja:
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

$(DEBUG_BUILD)/build.ninja:
	cmake -S . -B $(DEBUG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)

release: deps $(RELEASE_BUILD)/build.ninja
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

debug: deps $(DEBUG_BUILD)/build.ninja
	cmake --build $(DEBUG_BUILD) -j $(JOBS)

# The Debian package, $(BUILD)/velmora01_<version>_<arch>.deb, from the optimised build the tests
# use (RelWithDebInfo; the packaged executable is stripped), or e.g. `make package
# BUILD=build-release` after `make release`. Only the executable and its unit are built; cpack
# installs them into its staging tree, with the manual page (help2man, from `deps.sh --package`),
# the changelog and the copyright file.
package: deps $(BUILD)/build.ninja
	@bash scripts/deps.sh --package
	cmake --build $(BUILD) --target velmora01 velmora01_unit velmora01_package_docs -j $(JOBS)
	cd $(BUILD) && cpack -G DEB

# Checks the package with lintian (no error, no warning) and its executable with hardening-check,
# then installs it in a clean Debian 12 root ($(BUILD)/pkgroot) and runs it there (needs root;
# not part of `make test`).
check-package: package
	BUILD=$(BUILD) bash scripts/check-package.sh

# The layout check, the whole suite, then the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then under ThreadSanitizer, then built with clang checking the
# annotated lock rules.
test: check-format build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-asan
	$(MAKE) test-tsan
	$(MAKE) test-clang

test-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS)

# Optimised, so the data-race checks keep the timing of the threads close to the real one.
test-tsan: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
		ctest --output-on-failure -j $(JOBS)

# clang's -Wthread-safety turns a guarded member touched without its lock (see
# src/util/thread_annotations.h) into a compile error; the suite then runs on that build.
test-clang: deps $(CLANG_BUILD)/build.ninja
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)

# Every C++ file of the tree laid out as .clang-format says; `make format` rewrites them so.
FORMAT_FILES = git ls-files '*.cpp' '*.h' ':!:fixtures/*'
check-format: deps
	@$(FORMAT_FILES) | xargs clang-format --dry-run --Werror
	@echo "check-format: $$($(FORMAT_FILES) | wc -l) files laid out as .clang-format says"

format: deps
	$(FORMAT_FILES) | xargs clang-format -i

# Without the sanitizer pass, for quick local runs.
test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Only the service itself: a new user's first answer should not wait for the test programs.
demo: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) --target velmora01 -j $(JOBS)
	$(BUILD)/bin/velmora01 demo --dir $(DEMO_DIR) --port $(DEMO_PORT)

# Benchmark figures: an optimised build in its own folder, e.g. `make bench BUILD=build-bench`.
bench: build
	@bash scripts/deps.sh --bench
	@for b in json_reply json_table log get_produtos memory_burst; do echo "== bench_$$b"; $(BUILD)/bin/bench_$$b; done
	BUILD=$(BUILD) bash bench/http_vs_nginx.sh
	BUILD=$(BUILD) bash bench/http_idle_keepalive.sh
	@echo "== bench_importacao"; $(BUILD)/bin/bench_importacao
	BUILD=$(BUILD) bash bench/service_vs_nginx.sh
	BUILD=$(BUILD) SOAK_SECONDS=120 bash bench/database_load.sh

# The database figures with the mixed run's full ten minutes.
bench-soak: build
	BUILD=$(BUILD) SOAK_SECONDS=600 bash bench/database_load.sh

# Every libFuzzer target for SECONDS seconds each (clang, ASan/UBSan, in $(FUZZ_BUILD)); fails
# when one finds a crash, whose input is then left in $(FUZZ_BUILD)/fuzz-artifacts/.
fuzz:
	FUZZ_BUILD=$(FUZZ_BUILD) JOBS=$(JOBS) bash scripts/fuzz.sh $(SECONDS)

# The Windows executable and test programs, cross-built with mingw-w64 into $(WINDOWS_BUILD)/bin
# (optimised, statically linked), and the test programs run under Wine. Not part of `make test`.
$(WINDOWS_BUILD)/build.ninja:
	bash scripts/windows-sources.sh $(WINDOWS_BUILD)/sources
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DVELMORA_BENCH=OFF $(CMAKE_FLAGS)

windows:
	@bash scripts/deps.sh --windows
	$(MAKE) $(WINDOWS_BUILD)/build.ninja
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

test-windows: windows msi
	bash scripts/test-windows.sh $(WINDOWS_BUILD)

# The Windows installer, $(WINDOWS_BUILD)/velmora01-<version>-x64.msi, made with wixl from
# packaging/windows/velmora01.wxs: the executable, the service VMR01 and the example settings.
VERSION = $(shell grep -m1 -o 'Velmora01 VERSION [0-9.]*' CMakeLists.txt | cut -d' ' -f3)
msi: windows
	wixl -a x64 -D Version=$(VERSION) -D Exe=$(WINDOWS_BUILD)/bin/velmora01.exe \
		-D Examples=packaging/examples -o $(WINDOWS_BUILD)/velmora01-$(VERSION)-x64.msi \
		packaging/windows/velmora01.wxs

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(CLANG_BUILD) $(RELEASE_BUILD) $(DEBUG_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD)
