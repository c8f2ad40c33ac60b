# Thin wrapper over CMake. BUILD may be relative or absolute; the sanitizer and
# fuzz trees sit beside it, as $(BUILD)-sanitize and $(BUILD)-fuzz.
BUILD ?= build
CMAKE_FLAGS ?=

PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
SANITIZE = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

# No "Entering directory" lines from the make that CMake runs below.
MAKEFLAGS += --no-print-directory

# make -jN builds with N jobs: the build lines (marked +) hand make's job
# server down to the make that CMake runs. Without -j, every core builds.
# (Expanded in recipes: MAKEFLAGS holds -j only once make runs them.)
JOBS = $(patsubst -j%,%,$(filter -j%,$(MAKEFLAGS)))
PARALLEL = $(if $(filter -j%,$(MAKEFLAGS)),,--parallel $(shell nproc))
CTEST_JOBS = $(if $(JOBS),$(JOBS),4)

# The same sources give the same package: time stamps come from the last commit.
ifeq ($(origin SOURCE_DATE_EPOCH),undefined)
SOURCE_DATE_EPOCH := $(shell git log -1 --format=%ct 2>/dev/null)
endif
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif

CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

.PHONY: all run test program install package sanitize fuzz bench clean

all:
	$(CONFIGURE) $(CMAKE_FLAGS)
	+cmake --build $(BUILD) $(PARALLEL)

run: program
	$(abspath $(BUILD))/slot_queue || [ $$? -eq 1 ] # 1 is its normal exit status

test:
	$(CONFIGURE) -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	+cmake --build $(BUILD) $(PARALLEL)
	ctest --test-dir $(BUILD) --output-on-failure --parallel $(CTEST_JOBS)

# The program alone, without the tests and GoogleTest.
program:
	$(CONFIGURE) -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	+cmake --build $(BUILD) $(PARALLEL) --target slot_queue

# Honours PREFIX and DESTDIR.
install: program
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the program, its manual, copyright and changelog, in $(BUILD)/.
package: program
	cd $(BUILD) && cpack -G DEB

# The whole suite with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
		-DCMAKE_CXX_FLAGS="$(SANITIZE)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" $(CMAKE_FLAGS)
	+cmake --build $(BUILD)-sanitize $(PARALLEL)
	ctest --test-dir $(BUILD)-sanitize --output-on-failure --parallel $(CTEST_JOBS)

# The number reader under libFuzzer, for FUZZ_SECONDS seconds.
fuzz:
	cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DSLOT_QUEUE_FUZZ=ON $(CMAKE_FLAGS)
	+cmake --build $(BUILD)-fuzz $(PARALLEL)
	mkdir -p $(BUILD)-fuzz/corpus
	$(abspath $(BUILD))-fuzz/tests/fuzz/scan_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=64 \
		$(BUILD)-fuzz/corpus

# A scripted dialogue of 200,000 commands against the Release build.
bench: program
	bash bench/run.sh $(BUILD)/slot_queue

# The Windows program, slot_queue.exe, cross-compiled with mingw-w64 in
# $(BUILD)-windows; its suite runs under wine, headless, in a wine prefix kept
# in that tree; its release file is a reproducible zip there.
WINDOWS_CONFIGURE = cmake -S . -B $(BUILD)-windows -DCMAKE_BUILD_TYPE=Release \
	-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

.PHONY: windows test-windows package-windows

windows:
	$(WINDOWS_CONFIGURE) -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	+cmake --build $(BUILD)-windows $(PARALLEL) --target slot_queue

test-windows:
	$(WINDOWS_CONFIGURE) -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	+cmake --build $(BUILD)-windows $(PARALLEL)
	ctest --test-dir $(BUILD)-windows --output-on-failure --parallel $(CTEST_JOBS)

package-windows: windows
	+cmake --build $(BUILD)-windows --target windows_zip

clean:
	rm -rf $(BUILD) $(BUILD)-*
