# Thin wrapper over CMake. BUILD may be relative or absolute; the other trees
# sit beside it, as $(BUILD)-sanitize, $(BUILD)-fuzz and so on. Every path is
# quoted in the recipes, so that the checkout and BUILD may hold spaces and
# single quotes.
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
# A test run that finds no test at all fails.
CTEST = ctest --output-on-failure --no-tests=error --parallel $(CTEST_JOBS) --test-dir

# The package's time stamps are the date of the sources, which CMake finds
# (cmake/source_date.cmake); a SOURCE_DATE_EPOCH given to make goes first.
ifdef SOURCE_DATE_EPOCH
export SOURCE_DATE_EPOCH
endif

CONFIGURE = cmake -S . -B "$(BUILD)" -DCMAKE_BUILD_TYPE=Release

.PHONY: all run test program install uninstall package sanitize look-alike fuzz bench bench-count clean

all:
	$(CONFIGURE) $(CMAKE_FLAGS)
	+cmake --build "$(BUILD)" $(PARALLEL)

run: program
	"$(BUILD)/slot_queue" || [ $$? -eq 1 ] # 1 is its normal exit status

test:
	$(CONFIGURE) -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	+cmake --build "$(BUILD)" $(PARALLEL)
	$(CTEST) "$(BUILD)"

# The program alone, without the tests and GoogleTest.
program:
	$(CONFIGURE) -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	+cmake --build "$(BUILD)" $(PARALLEL) --target slot_queue

# Honours PREFIX and DESTDIR.
install: program
	DESTDIR="$(DESTDIR)" cmake --install "$(BUILD)" --prefix "$(PREFIX)"

# Removes what the last install from $(BUILD) put in place, as its
# install_manifest.txt lists it; give it the PREFIX and DESTDIR of that install.
uninstall:
	cmake "-DMANIFEST=$(BUILD)/install_manifest.txt" "-DPREFIX=$(PREFIX)" "-DDESTDIR=$(DESTDIR)" \
		-P cmake/uninstall.cmake

# A Debian package of the program, its manual, copyright and changelog, in $(BUILD)/.
package: program
	cd "$(BUILD)" && cpack -G DEB

# The whole suite with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	cmake -S . -B "$(BUILD)-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
		-DCMAKE_CXX_FLAGS="$(SANITIZE)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" $(CMAKE_FLAGS)
	+cmake --build "$(BUILD)-sanitize" $(PARALLEL)
	$(CTEST) "$(BUILD)-sanitize"

# The suite under the sanitizers, with the console built as if on FreeBSD and
# on macOS: their signal numbering on this system, and macOS's select. Left
# out are the cases that send a signal by a number that only Linux gives it.
LOOK_ALIKE_LEFT_OUT = SIGRTMIN_plus|SIGPOLL|SIGSTKFLT|SIGPWR
look-alike:
	+for system in freebsd macos; do \
		cmake -S . -B "$(BUILD)-$$system-like" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
			-DBUILD_TESTING=ON -DSLOT_QUEUE_LOOK_ALIKE=$$system -DCMAKE_CXX_FLAGS="$(SANITIZE)" \
			-DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" $(CMAKE_FLAGS) && \
		cmake --build "$(BUILD)-$$system-like" $(PARALLEL) && \
		$(CTEST) "$(BUILD)-$$system-like" -E '$(LOOK_ALIKE_LEFT_OUT)' || exit 1; \
	done

# The number reader under libFuzzer, for FUZZ_SECONDS seconds. Its corpus and
# any crash, leak or timeout input it finds stay in the fuzz tree.
fuzz:
	cmake -S . -B "$(BUILD)-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DSLOT_QUEUE_FUZZ=ON $(CMAKE_FLAGS)
	+cmake --build "$(BUILD)-fuzz" $(PARALLEL)
	mkdir -p "$(BUILD)-fuzz/corpus"
	"$(BUILD)-fuzz/tests/fuzz/scan_fuzz" -max_total_time=$(FUZZ_SECONDS) -max_len=64 \
		"-artifact_prefix=$(BUILD)-fuzz/" "$(BUILD)-fuzz/corpus"

# A scripted dialogue of 200,000 commands against the Release build.
bench: program
	bash bench/run.sh "$(BUILD)/slot_queue"

# Its instruction count alone, on 20,000 commands under callgrind: seconds,
# and it fails as the bench does when the count has grown.
bench-count: program
	bash bench/run.sh --count "$(BUILD)/slot_queue"

# The Windows program, slot_queue.exe, cross-compiled with mingw-w64 in
# $(BUILD)-windows; its suite runs under wine, headless, in a wine prefix kept
# in that tree; its release file is a reproducible zip there.
WINDOWS_CONFIGURE = cmake -S . -B "$(BUILD)-windows" -DCMAKE_BUILD_TYPE=Release \
	-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

.PHONY: windows test-windows package-windows

windows:
	$(WINDOWS_CONFIGURE) -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	+cmake --build "$(BUILD)-windows" $(PARALLEL) --target slot_queue

test-windows:
	$(WINDOWS_CONFIGURE) -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	+cmake --build "$(BUILD)-windows" $(PARALLEL)
	$(CTEST) "$(BUILD)-windows"

package-windows: windows
	+cmake --build "$(BUILD)-windows" --target windows_zip

# The trees that the targets here and CI (.ci/run) make, each by its name.
clean:
	rm -rf "$(BUILD)" "$(BUILD)-sanitize" "$(BUILD)-fuzz" "$(BUILD)-windows" \
		"$(BUILD)-freebsd-like" "$(BUILD)-macos-like" build-gcc build-clang
