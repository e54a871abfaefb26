"""The live-session suites' shared helpers load on any machine: only a test that reads a thread's
wait from the kernel skips where the futex call's number is not known. Their wait reads a state
not reached yet as "not yet", and fails at once on any other error."""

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


def appears_after(looks, error):
    """A look that raises error until its looks-th call, and answers True from then on."""
    calls = []

    def look():
        calls.append(1)
        if len(calls) < looks:
            raise error
        return True
    return look, calls


@pytest.mark.parametrize("error", [FileNotFoundError("positions.csv"), KeyError("1_2_3"),
                                   IndexError("list index out of range")])
def test_a_wait_reads_a_state_not_reached_yet_as_not_yet(error):
    look, calls = appears_after(3, error)
    assert live_session.wait_for(look, timeout=5.0)
    assert len(calls) == 3
    # One that never comes fails with its own error at the end of the wait.
    never, _ = appears_after(10**9, error)
    with pytest.raises(type(error)):
        live_session.wait_for(never, timeout=0.05)


@pytest.mark.parametrize("error", [TypeError("bad operand"), AssertionError("wrong"),
                                   AttributeError("no such field")])
def test_a_wait_fails_at_once_on_any_other_error(error):
    look, calls = appears_after(3, error)
    with pytest.raises(type(error)):
        live_session.wait_for(look, timeout=5.0)
    assert len(calls) == 1
