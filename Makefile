# For testers' tools that build an engine with `make EXE=NAME` (OpenBench):
# the release engine through the CMake build, without the tests, copied to
# NAME. `make clean` removes that build. Everything else is CMake's: see
# README.md.
EXE ?= trovik
BUILD_DIR ?= build-make
CMAKE ?= cmake

CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DTROVIK_TESTS=OFF
# A compiler named on the command line (make CXX=clang++) is CMake's too.
ifeq ($(origin CXX),command line)
CMAKE_FLAGS += -DCMAKE_CXX_COMPILER=$(CXX)
endif

.PHONY: all clean
all:
	$(CMAKE) -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	+$(CMAKE) --build $(BUILD_DIR) --target trovik
	mkdir -p $(dir $(EXE))
	cp $(BUILD_DIR)/run/trovik $(EXE)

clean:
	rm -rf $(BUILD_DIR)
