# Norvan Studio — the two commands that matter are `make run` and `make test`.
SHELL := /bin/bash
JOBS ?= 2
BUILD ?= build
WASM_BUILD ?= build-wasm
# The remote processing server the page falls back to without the host, and the host's default.
NORVAN_REMOTE_API_BASE ?= https://api.norvan.studio
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

.PHONY: all deps wasm web native build run test test-sanitize bench fuzz clean format schema

all: build

deps:
	@scripts/install-deps

# The engine compiled to WebAssembly (clang, wasm32, SIMD); its engine.wasm feeds the web build.
wasm: deps
	@if [ -f engine/wasm/CMakeLists.txt ]; then \
	  cmake -S engine/wasm -B $(WASM_BUILD) -G "$(GENERATOR)" -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/wasm32-clang.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null && \
	  cmake --build $(WASM_BUILD) -j$(JOBS); fi

web: wasm
	@NORVAN_REMOTE_API_BASE=$(NORVAN_REMOTE_API_BASE) node web/build.mjs

native: web
	@cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DNORVAN_BUILD_HOST=ON -DNORVAN_BUILD_SERVER=ON -DNORVAN_REMOTE_API_BASE=$(NORVAN_REMOTE_API_BASE) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

build: native

# Writes web/engine/schema.gen.ts again from the engine's parameter tables
# (the native build fails while the checked-in file differs from them).
schema: deps
	@cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DNORVAN_BUILD_HOST=ON -DNORVAN_BUILD_SERVER=ON -DNORVAN_REMOTE_API_BASE=$(NORVAN_REMOTE_API_BASE) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target norvan-schemagen
	@$(BUILD)/bin/norvan-schemagen --write web/engine/schema.gen.ts

run: build
	@scripts/run-studio

test: build
	@node scripts/run-tests.mjs

# Engine and server tests again, built with AddressSanitizer and UBSan.
test-sanitize: deps
	@cmake -S . -B build-sanitize -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug -DNORVAN_SANITIZE=ON -DNORVAN_BUILD_HOST=OFF >/dev/null
	@cmake --build build-sanitize -j$(JOBS)
	@ctest --test-dir build-sanitize --output-on-failure -j$(JOBS)

bench: build
	@scripts/run-bench

# The server's libFuzzer targets, built with clang and sanitizers in build-fuzz
# (the whole project instrumented), then each run for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
FUZZ_FLAGS := -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
fuzz: deps
	@CC=clang-19 CXX=clang++-19 cmake -S . -B build-fuzz -G "$(GENERATOR)" -DNORVAN_BUILD_HOST=OFF -DNORVAN_FUZZ=ON \
	  -DCMAKE_C_FLAGS="$(FUZZ_FLAGS)" -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" >/dev/null
	@cmake --build build-fuzz -j$(JOBS) --target norvan_fuzz
	@scripts/run-fuzz $(FUZZ_SECONDS)

format:
	@git ls-files '*.cpp' '*.hpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(WASM_BUILD) build-sanitize
