"""The repository's sample-quote script (scripts/make_sample_quotes.py), loaded as a module for the
suites that write recorded quotes with it."""

import functools
import importlib.util
import pathlib

SCRIPT = pathlib.Path(__file__).resolve().parents[1] / "scripts" / "make_sample_quotes.py"


@functools.cache
def script():
    spec = importlib.util.spec_from_file_location("make_sample_quotes", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module
