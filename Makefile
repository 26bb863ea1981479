# Two commands set everything up on a fresh machine: `make demo` and `make test`. `make wheel` builds a
# wheel that installs without a compiler.
PY := .venv/bin/python
BUILD_DIR := build/release
ASAN_DIR := build/asan
CMAKE := .venv/bin/cmake
CTEST := .venv/bin/ctest
JOBS ?= $(shell nproc)
WHEEL_DIR ?= dist

# pip builds through scikit-build-core and CMake into $(BUILD_DIR), which is kept, so a second build is
# incremental; -v shows CMake's output and Ninja's [n/N] progress.
PIP := CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(PY) -m pip -v
SKBUILD := --no-build-isolation -Cbuild-dir=$(BUILD_DIR)

.PHONY: setup build test test-cpp test-py test-asan demo wheel bench clean

setup:
	@scripts/setup

# The module and the C++ tests; the module is installed into .venv.
build: setup
	@$(PIP) install $(SKBUILD) -Ccmake.define.QUENLARK_TESTS=ON .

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

# The module alone, in a .venv with only what the examples import, then the example figures into out/.
demo:
	@scripts/setup demo
	@$(PIP) install $(SKBUILD) -Cbuild.targets=_quenlark_core .
	@$(PY) examples/render_all.py out

# The module's wheel, repaired by auditwheel into $(WHEEL_DIR): the shared libraries it links are copied
# into the wheel, so that it installs and runs without them on the system.
wheel:
	@scripts/setup wheel
	@rm -rf build/wheel
	@$(PIP) wheel --no-deps $(SKBUILD) -Cbuild.targets=_quenlark_core -w build/wheel .
	@PATH="$(abspath .venv/bin):$$PATH" $(PY) -m auditwheel repair -w $(WHEEL_DIR) build/wheel/*.whl

bench: build
	@$(PY) -m pip install -q -r bench/requirements.txt
	@$(PY) bench/run.py

clean:
	rm -rf build out dist
