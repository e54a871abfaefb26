# One command for everything: `make test` sets up the virtual environment,
# builds and installs the package, and runs every test. `make demo` runs the demo
# against the paper exchange; `make backtest` writes sample quotes and runs the
# demo strategy through a backtest on them.
# `make sanitize` builds a second copy with AddressSanitizer and
# UndefinedBehaviorSanitizer into its own environment and runs the threaded
# suites under it.
# The suites mostly wait on sessions' threads and the paper exchange, so they
# run in TEST_JOBS processes at once, a test file to a process (pytest-xdist).
PYTHON ?= $(shell scripts/find-python.sh)
VENV ?= .venv
BUILD_DIR ?= build/venv
PY := $(VENV)/bin/python
SAN_VENV ?= .venv-asan
SAN_BUILD_DIR ?= build/asan
SAN_PY := $(SAN_VENV)/bin/python
TEST_JOBS ?= 4
# Each test is bounded (pytest-timeout), so that a test that hangs, in Python or inside our C++,
# fails with its name and its threads' stacks instead of holding the run for ever; a worker
# that dies (the bound's end, a crash, the kernel's out-of-memory killer) fails its test and is
# replaced. The bound is a safety net far above any test's time on a machine loaded four times
# over, sanitizers included; TEST_TIMEOUT=0 lifts it.
TEST_TIMEOUT ?= 900
# Half a minute before the bound every thread's stack is written to stderr (faulthandler): a
# worker's own output, pytest-timeout's report included, is not shown.
PYTEST_BOUND = --timeout=$(TEST_TIMEOUT) --timeout-method=thread \
	-o faulthandler_timeout=$(shell echo $$(( $(TEST_TIMEOUT) > 30 ? $(TEST_TIMEOUT) - 30 : 0 )))
PYTEST_JOBS = -n $(1) --dist loadfile $(PYTEST_BOUND)
# Under the sanitizers the pytest process that hands out the files takes about 1 GB, each worker
# about 1.3 GB and a test's child process up to 0.8 GB more. Unless SAN_JOBS sets their number,
# no more workers than the memory available as the suites start holds at SAN_WORKER_MB each,
# after that first GB: at least one, at most TEST_JOBS. Copies started at the same moment read the
# same figure: four at once on one machine may need SAN_JOBS set.
SAN_JOBS ?=
SAN_WORKER_MB ?= 2500
SAN_JOBS_BY_MEMORY := awk -v per=$(SAN_WORKER_MB) -v most=$(TEST_JOBS) \
	'/^MemAvailable:/ { n = int(($$2 / 1024 - 1000) / per); print (n < 1 ? 1 : (n > most ? most : n)) }' \
	/proc/meminfo 2>/dev/null
SAN_SUITES := session requests linkwell ctp entry returns marketdata trades fills combinations backtest_session
# Reports go to files (one per process, subprocesses of the tests included);
# any file there fails the run.
SAN_LOGS := $(CURDIR)/build/asan-reports

.PHONY: test install venv demo backtest clean sanitize check-headers

# The test environment holds the plotting extra too, so that the suites draw the equity curve
# that `make backtest` writes instead of skipping it.
$(VENV)/.ready $(SAN_VENV)/.ready: %/.ready: pyproject.toml Makefile
	$(PYTHON) -m venv $*
	$*/bin/python -m pip install -q --upgrade pip
	$*/bin/python -m pip install -q scikit-build-core==1.1.2 nanobind==3.1.0 cmake ninja polars==2.2.0 pytest==9.2.0 \
		pytest-xdist==3.8.0 pytest-timeout==2.4.0 \
		matplotlib==3.11.2
	touch $@

venv: $(VENV)/.ready

install: venv
	$(PY) -m pip install -q --no-build-isolation --no-deps -Cbuild-dir=$(BUILD_DIR) \
		-Ccmake.define.VELMORA_TEST_MODULES=ON .

test: install
	cd tests && ../$(PY) -m pytest -q -p no:cacheprovider $(call PYTEST_JOBS,$(TEST_JOBS)) .

# Every header of the rule folders compiled on its own, without Python: a check CI runs, kept
# out of the package's build. Uses the build directory `make install` configured.
check-headers: install
	$(PY) -m cmake --build $(BUILD_DIR) --target velmora_rule_headers

demo: install
	$(PY) -m velmora.demo

SAMPLE_QUOTES ?= build/sample-quotes
BACKTEST_RESULT ?= build/backtest-result

# The equity curve is drawn with the package's optional plotting extra, which the
# environment holds.
backtest: install
	$(PY) scripts/make_sample_quotes.py $(SAMPLE_QUOTES)
	$(PY) -m velmora.demo.backtest $(SAMPLE_QUOTES) --result $(BACKTEST_RESULT)

# The interpreter is not built with the sanitizers: their runtimes are
# preloaded, and Python allocates through malloc so that they see it. Leak
# checking is off: the interpreter itself leaves memory behind at exit.
sanitize: $(SAN_VENV)/.ready
	$(SAN_PY) -m pip install -q --no-build-isolation --no-deps -Cbuild-dir=$(SAN_BUILD_DIR) \
		-Ccmake.define.VELMORA_TEST_MODULES=ON -Ccmake.define.VELMORA_SANITIZE=ON .
	rm -rf $(SAN_LOGS) && mkdir -p $(SAN_LOGS)
	jobs=$(SAN_JOBS); [ -n "$$jobs" ] || jobs=$$($(SAN_JOBS_BY_MEMORY)); jobs=$${jobs:-$(TEST_JOBS)}; \
	echo "sanitizer workers: $$jobs (SAN_JOBS=n sets it)"; \
	cd tests && PYTHONMALLOC=malloc \
		LD_PRELOAD="$$(gcc -print-file-name=libasan.so) $$(gcc -print-file-name=libubsan.so)" \
		ASAN_OPTIONS=detect_leaks=0:log_path=$(SAN_LOGS)/asan \
		UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$(SAN_LOGS)/ubsan \
		../$(SAN_PY) -m pytest -q -p no:cacheprovider $(call PYTEST_JOBS,$$jobs) $(SAN_SUITES); \
		status=$$?; \
		if [ -n "$$(ls -A $(SAN_LOGS))" ]; then cat $(SAN_LOGS)/*; echo "sanitizer reports above"; exit 1; fi; \
		exit $$status

clean:
	rm -rf build $(VENV) $(SAN_VENV)
