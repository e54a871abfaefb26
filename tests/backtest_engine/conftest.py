"""The sample-quote script, loaded from the repository, and one small sample set written
by it for the whole run."""

import pytest

import sample_quotes


@pytest.fixture(scope="session")
def script():
    return sample_quotes.script()


@pytest.fixture(scope="session")
def sample(script, tmp_path_factory):
    folder = tmp_path_factory.mktemp("sample")
    script.write_sample(folder, seed=7, days=3, ticks=60)
    return folder
