"""The sample-quote script, loaded from the repository, and one small sample set written
by it for the whole run."""

import importlib.util
import pathlib

import pytest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "make_sample_quotes.py"


def load_script():
    spec = importlib.util.spec_from_file_location("make_sample_quotes", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.fixture(scope="session")
def script():
    return load_script()


@pytest.fixture(scope="session")
def sample(script, tmp_path_factory):
    folder = tmp_path_factory.mktemp("sample")
    script.write_sample(folder, seed=7, days=3, ticks=60)
    return folder
