# Two commands set everything up on a fresh machine: `make demo` and `make test`.
PY := .venv/bin/python
BUILD_DIR := build/release
ASAN_DIR := build/asan
CMAKE := .venv/bin/cmake
CTEST := .venv/bin/ctest
JOBS ?= $(shell nproc)

.PHONY: setup build test test-cpp test-py test-asan demo bench clean

setup:
	@scripts/setup

# Installs the package into .venv through scikit-build-core; the build directory is kept, so a second
# build is incremental.
build: setup
	@CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(PY) -m pip install -q --no-build-isolation \
	  -Cbuild-dir=$(BUILD_DIR) -Ccmake.define.QUENLARK_TESTS=ON .

test-cpp: build
	@$(CTEST) --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-py: build
	@$(PY) -m pytest -q tests

test: build
	@$(CTEST) --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	@$(PY) -m pytest -q tests

# The module and the C++ tests built under AddressSanitizer and UndefinedBehaviorSanitizer. The whole Python
# suite runs against that build: PYTHONPATH is absolute, so that tests which start Python in another folder
# (the gallery) import it too, and QUENLARK_TEST_ASAN tells the suite that it must.
test-asan: setup
	@$(CMAKE) -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_MAKE_PROGRAM=$(abspath .venv/bin/ninja) -DCMAKE_BUILD_TYPE=Debug \
	  -DQUENLARK_SANITIZE=ON -DQUENLARK_TESTS=ON -DPython_EXECUTABLE=$(abspath $(PY)) >/dev/null
	@$(CMAKE) --build $(ASAN_DIR) -j $(JOBS)
	@$(CTEST) --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)
	@PYTHONPATH=$(abspath $(ASAN_DIR))/python QUENLARK_TEST_ASAN=1 ASAN_OPTIONS=detect_leaks=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LD_PRELOAD="$$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libubsan.so)" \
	  $(PY) -m pytest -q -p no:cacheprovider tests

demo: build
	@$(PY) examples/render_all.py out

bench: build
	@$(PY) -m pip install -q -r bench/requirements.txt
	@$(PY) bench/run.py

clean:
	rm -rf build out
