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

RELEASE = -DCMAKE_BUILD_TYPE=Release
SANITIZED = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$(SANITIZE)" \
	-DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)"

# The one recipe of a tree: $(call build_tree,DIR,OPTIONS[,TARGET]) configures
# DIR with the CMake OPTIONS and CMAKE_FLAGS (last, so that they win) and
# builds TARGET, or everything.
# A tree that another user made (root's, by a sudo make install before any
# make of the user's) is not built on: one line says whose it is and what to
# run, before CMake would fail on it.
define build_tree
	@[ "$$(id -u)" -eq 0 ] || [ ! -e "$(1)" ] || { \
		other=$$(find "$(1)" -maxdepth 1 ! -user "$$(id -u)" 2>/dev/null | head -n 1); \
		[ -z "$$other" ] || { echo "make: $(1) belongs to $$(ls -ld "$$other" | awk '{ print $$3 }'), not to you: remove it as that user (sudo make clean), or build elsewhere with BUILD=dir" >&2; exit 1; }; }
	cmake -S . -B "$(1)" $(2) $(CMAKE_FLAGS)
	+cmake --build "$(1)" $(PARALLEL) $(if $(3),--target $(3))
endef
# $(call test_tree,DIR,OPTIONS[,CTEST OPTIONS]) builds DIR with its tests and
# runs them through CTest; then says why tests were skipped, once a reason
# (CTest shows no skipped test's output: it is in its LastTest.log).
define test_tree
	$(call build_tree,$(1),-DBUILD_TESTING=ON $(2))
	@status=0; $(CTEST) "$(1)" $(3) || status=$$?; \
	awk -f tests/skipped.awk "$(1)/Testing/Temporary/LastTest.log" 2>/dev/null | sort -rn; \
	exit $$status
endef

# Whether $(BUILD) is built and newer than the sources of what an install puts
# in place (the program's, CMake's files, the manual, the licence), as make
# decides; never so when CMAKE_FLAGS are given.
BUILT = $(if $(strip $(CMAKE_FLAGS)),false,:) && [ -f "$(BUILD)/slot_queue" ] && \
	[ -f "$(BUILD)/install_files.cmake" ] && [ -f "$(BUILD)/CMakeCache.txt" ] && \
	[ -z "$$(find main.cpp console queue -newer "$(BUILD)/slot_queue" | head -n 1)" ] && \
	[ -z "$$(find CMakeLists.txt cmake slot_queue.1 LICENSE -newer "$(BUILD)/CMakeCache.txt" | head -n 1)" ]

.PHONY: all help run test program install uninstall package sanitize look-alike fuzz bench bench-count clean

# Plain make builds the program alone: no GoogleTest needed.
all: program

help:
	@echo 'make                 the program alone, Release, in $$(BUILD) (build/); same as make program'
	@echo 'make run             build it and start it'
	@echo 'make test            build it with its tests (GoogleTest) and run them through CTest'
	@echo 'make install         install it (built elsewhere if need be): PREFIX=/usr/local, DESTDIR= as usual'
	@echo 'make uninstall       remove what make install put there; the same PREFIX and DESTDIR'
	@echo 'make package         the Debian package, $$(BUILD)/slot-queue_<version>_<arch>.deb'
	@echo 'make sanitize        the suite under AddressSanitizer and UBSan, in $$(BUILD)-sanitize'
	@echo 'make look-alike      the suite with FreeBSD'"'"'s and macOS'"'"'s signals, in $$(BUILD)-*-like'
	@echo 'make fuzz            the number reader under libFuzzer for FUZZ_SECONDS (60), in $$(BUILD)-fuzz'
	@echo 'make bench           a scripted 200,000-command dialogue (bench/README.md)'
	@echo 'make bench-count     its instruction count alone, 20,000 commands under callgrind: seconds'
	@echo 'make windows         slot_queue.exe with mingw-w64, in $$(BUILD)-windows'
	@echo 'make test-windows    its suite under wine'
	@echo 'make package-windows its zip, in $$(BUILD)-windows'
	@echo 'make clean           remove this project'"'"'s build trees, and nothing else'
	@echo 'Settings: BUILD=dir (build), CMAKE_FLAGS="-D..." for the configure step, -jN.'
	@echo 'See README.md, CONTRIBUTING.md and PACKAGING.md.'

run: program
	"$(BUILD)/slot_queue" || [ $$? -eq 1 ] # 1 is its normal exit status

test:
	$(call test_tree,$(BUILD),$(RELEASE))

# The program alone. A new tree is made without the tests and GoogleTest; a
# tree made by make test keeps them, so that the next make test has nothing
# to build again.
program:
	$(call build_tree,$(BUILD),$(RELEASE) $$([ -f "$(BUILD)/CMakeCache.txt" ] || echo -DBUILD_TESTING=OFF),slot_queue)

# $(call with_built_tree,COMMAND) runs a shell COMMAND on the build in $$tree:
# $(BUILD) when that is built and up to date, which is only read, else a
# build of its own in a temporary folder, removed after it. So nothing is
# configured, built or recorded in the checkout: root's make install leaves a
# user's tree theirs, and make uninstall works after make clean.
define with_built_tree
	+@scratch=; tree="$(BUILD)"; \
	if ! { $(BUILT); }; then \
		scratch=$$(mktemp -d) && tree=$$scratch && \
		echo "$(BUILD) is not built and up to date: building what make install puts in place in $$scratch" && \
		{ cmake -S . -B "$$scratch" $(RELEASE) -DBUILD_TESTING=OFF $(CMAKE_FLAGS) && \
			cmake --build "$$scratch" $(PARALLEL) --target slot_queue; } >"$$scratch.log" 2>&1 || \
			{ cat "$$scratch.log"; rm -rf "$$scratch" "$$scratch.log"; exit 1; }; \
	fi; \
	status=0; $(1) || status=$$?; \
	[ -z "$$scratch" ] || rm -rf "$$scratch" "$$scratch.log"; \
	exit $$status
endef

# Honours PREFIX and DESTDIR.
install:
	$(call with_built_tree,cmake "-DTREE=$$tree" "-DPREFIX=$(PREFIX)" "-DDESTDIR=$(DESTDIR)" -P cmake/install.cmake)

# Removes what make install puts under this PREFIX and DESTDIR, when each file
# there is the one this tree installs (cmake/uninstall.cmake).
uninstall:
	$(call with_built_tree,cmake "-DTREE=$$tree" "-DPREFIX=$(PREFIX)" "-DDESTDIR=$(DESTDIR)" -P cmake/uninstall.cmake)

# A Debian package of the program, its manual, copyright and changelog, in $(BUILD)/.
package: program
	cd "$(BUILD)" && cpack -G DEB

# The whole suite with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(call test_tree,$(BUILD)-sanitize,$(SANITIZED))

# The suite under the sanitizers, with the console built as if on FreeBSD and
# on macOS: their signal numbering on this system, and macOS's select. Left
# out are the cases that send a signal by a number that only Linux gives it.
LOOK_ALIKE_LEFT_OUT = -E 'SIGRTMIN_plus|SIGPOLL|SIGSTKFLT|SIGPWR'
look-alike:
	$(call test_tree,$(BUILD)-freebsd-like,$(SANITIZED) -DSLOT_QUEUE_LOOK_ALIKE=freebsd,$(LOOK_ALIKE_LEFT_OUT))
	$(call test_tree,$(BUILD)-macos-like,$(SANITIZED) -DSLOT_QUEUE_LOOK_ALIKE=macos,$(LOOK_ALIKE_LEFT_OUT))

# The number reader under libFuzzer, for FUZZ_SECONDS seconds. Its corpus and
# any crash, leak or timeout input it finds stay in the fuzz tree.
fuzz:
	$(call build_tree,$(BUILD)-fuzz,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DSLOT_QUEUE_FUZZ=ON)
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
WINDOWS = -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

.PHONY: windows test-windows package-windows

windows:
	$(call build_tree,$(BUILD)-windows,$(WINDOWS) -DBUILD_TESTING=OFF,slot_queue)

test-windows:
	$(call test_tree,$(BUILD)-windows,$(WINDOWS))

package-windows: windows
	+cmake --build "$(BUILD)-windows" --target windows_zip

# The trees that the targets here and CI (.ci/run) make, each by its name,
# and each only when it is a build tree of this project (its CMakeCache.txt
# says so): BUILD=/tmp removes nothing. The CMakeCache.txt goes last, so that
# a tree that could not be removed whole (files of another user in it, as
# root's) is still known for a make clean by that user. A tree not removed
# whole fails it.
clean:
	@status=0; \
	for tree in "$(BUILD)" "$(BUILD)-sanitize" "$(BUILD)-fuzz" "$(BUILD)-windows" \
		"$(BUILD)-freebsd-like" "$(BUILD)-macos-like" build-gcc build-clang; do \
		[ -e "$$tree" ] || continue; \
		if ! grep -q -x 'CMAKE_PROJECT_NAME:STATIC=slot_queue' "$$tree/CMakeCache.txt" 2>/dev/null; then \
			echo "$$tree is not a build tree of slot_queue (no CMakeCache.txt of it): left alone" >&2; \
			status=1; continue; \
		fi; \
		echo "removing $$tree"; \
		if errors=$$(find "$$tree" -mindepth 1 -maxdepth 1 ! -name CMakeCache.txt -exec rm -rf {} + 2>&1) && \
			errors=$$(rm -rf "$$tree" 2>&1) && [ ! -e "$$tree" ]; then continue; fi; \
		echo "make clean: could not remove all of $$tree, which is left as a build tree:" >&2; \
		printf '%s\n' "$$errors" | head -n 3 | sed 's/^/  /' >&2; \
		count=$$(printf '%s\n' "$$errors" | wc -l); \
		[ "$$count" -le 3 ] || echo "  and $$((count - 3)) more" >&2; \
		echo "  (files of another user, such as root's? remove them as that user)" >&2; \
		status=1; \
	done; \
	exit $$status
