# One command for everything: `make test` sets up the virtual environment,
# builds and installs the package, and runs every test. `make demo` runs the demo.
PYTHON ?= $(shell scripts/find-python.sh)
VENV ?= .venv
BUILD_DIR ?= build/venv
PY := $(VENV)/bin/python

.PHONY: test install venv demo clean

$(VENV)/.ready: pyproject.toml
	$(PYTHON) -m venv $(VENV)
	$(PY) -m pip install -q --upgrade pip
	$(PY) -m pip install -q scikit-build-core==1.1.2 nanobind==3.1.0 cmake ninja polars==2.2.0 pytest==9.2.0
	touch $@

venv: $(VENV)/.ready

install: venv
	$(PY) -m pip install -q --no-build-isolation --no-deps -Cbuild-dir=$(BUILD_DIR) \
		-Ccmake.define.VELMORA_TEST_MODULES=ON .

test: install
	cd tests && ../$(PY) -m pytest -q -p no:cacheprovider .

demo: install
	$(PY) -m velmora.demo

clean:
	rm -rf build $(VENV)
