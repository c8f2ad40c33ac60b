# Thin wrapper over CMake.
BUILD ?= build
CMAKE_FLAGS ?=

PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
SANITIZE = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

.PHONY: all run test install package sanitize fuzz bench clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) --parallel

run:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) --parallel --target slot_queue
	./$(BUILD)/slot_queue || [ $$? -eq 1 ] # 1 is its normal exit status

test:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) --parallel
	ctest --test-dir $(BUILD) --output-on-failure --parallel 4

# Honours PREFIX and DESTDIR.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the program and its manual, in $(BUILD)/.
package: all
	cd $(BUILD) && cpack -G DEB

# The whole suite with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
		-DCMAKE_CXX_FLAGS="$(SANITIZE)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" $(CMAKE_FLAGS)
	cmake --build build-sanitize --parallel
	ctest --test-dir build-sanitize --output-on-failure --parallel 4

# The number reader under libFuzzer, for FUZZ_SECONDS seconds.
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DSLOT_QUEUE_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build build-fuzz --parallel
	mkdir -p build-fuzz/corpus
	./build-fuzz/tests/fuzz/scan_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=64 build-fuzz/corpus

# A scripted dialogue of 200,000 commands against the Release build.
bench:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) --parallel --target slot_queue
	bash bench/run.sh $(BUILD)/slot_queue

clean:
	rm -rf build build-*
