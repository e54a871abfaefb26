"""The live-session suites' shared helpers load on any machine: only a test that reads a thread's
wait from the kernel skips where the futex call's number is not known."""

import importlib.util
import os
import threading
from pathlib import Path

import pytest

# What the helpers import is loaded here, on this machine: only their own lines run again below.
import live_session

HELPERS = Path(live_session.__file__)


def test_the_helpers_load_where_the_futex_number_is_unknown(monkeypatch):
    elsewhere = os.uname_result((*os.uname()[:4], "riscv64"))
    monkeypatch.setattr(os, "uname", lambda: elsewhere)
    spec = importlib.util.spec_from_file_location("live_session_elsewhere", HELPERS)
    helpers = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(helpers)
    assert helpers.FUTEX is None
    with pytest.raises(pytest.skip.Exception, match="riscv64"):
        helpers.in_timed_wait(threading.current_thread())
