"""The end of the interpreter while daemon threads wait in our calls without the GIL: the process
ends normally and what the program left in Python's buffered files is written. A thread that
came back to the GIL while the interpreter was ending used to abort the process ("terminate
called without an active exception"). The exit closes the sessions still alive, also when one
of them holds the last reference to another."""

import os
import subprocess
import sys

import pytest

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# A child's whole run at most. Threads that keep taking the GIL from the exiting one make the end
# slow on a busy machine, under the sanitizers most: a safety net for a child that hangs, far
# above its time there.
CHILD_BOUND = 600

# Daemon threads keep waking from their wait (every millisecond) while the interpreter takes its
# time to end (a large object to free), so that some wake while it ends.
SCRIPT = r"""
import functools, sys, threading, time
from velmora import linkwell
from velmora.libs import _coretest

_coretest.settings.chan_signal_poll = 0.001
kind, path = sys.argv[1], sys.argv[2]
chan = linkwell.ThreadChan(maxsize=1)
# The waits refer to nothing of this module: it is freed, and the file with it, as the
# interpreter ends.
if kind == "get":
    wait = chan.get
elif kind == "get with a time-out":
    wait = functools.partial(chan.get, timeout=100)
elif kind == "put on a full channel":
    chan.put(0)
    wait = functools.partial(chan.put, 1)
elif kind == "iteration":
    wait = functools.partial(list, chan)
else:
    from velmora import paper
    from live_session import BROKER, PASSWORD, SHORT, USER, sessions
    for name, value in dict(SHORT, flow_control_window=0.01, close_join_timeout=0.05).items():
        setattr(_coretest.settings, name, value)
    exchange = paper.Exchange("20261212")
    exchange.add_account(BROKER, USER, PASSWORD)
    make, made = sessions(path + ".d", exchange.open_trader_front(),
                          Notify=lambda: {"ans_queue": linkwell.ThreadChan()})
    api = make()
    # The start-up's lines are printed before what the program prints last.
    assert api._Notify["ans_queue"].get(timeout=60.0) is True
    if kind == "data_lock.acquire":
        # Each acquire lets the GIL go and takes it back; the threads keep taking the lock in
        # turn.
        ns = {"lock": api.data_lock}
        exec("def wait():\n    while True:\n        if lock.acquire(timeout=0.001):\n"
             "            lock.release()\n", ns)
    else:
        # A lookup of the books lets the GIL go while it takes data_lock.
        ns = {"api": api}
        exec("def wait():\n    while True:\n        api.get_symbol_order('rb2601')\n", ns)
    wait = ns["wait"]
for _ in range(4):
    threading.Thread(target=wait, daemon=True).start()
time.sleep(0.05)
out = open(path, "w")
out.write("written at exit")
print("printed at exit", end="")
garbage = [[i] for i in range(1_000_000)]
"""


@pytest.mark.parametrize("kind", ["get", "get with a time-out", "put on a full channel",
                                  "iteration", "data_lock.acquire", "a lookup of the books"])
def test_the_process_ends_normally_with_daemon_threads_waiting(tmp_path, kind):
    path = str(tmp_path / "left.txt")
    env = dict(os.environ, PYTHONPATH=TESTS)
    p = subprocess.run([sys.executable, "-c", SCRIPT, kind, path], capture_output=True,
                       text=True, errors="replace", env=env, timeout=CHILD_BOUND)
    assert p.returncode == 0, p.stderr[-2000:]
    assert "terminate called" not in p.stderr
    assert p.stdout.endswith("printed at exit")
    with open(path, encoding="utf-8") as f:
        assert f.read() == "written at exit"


# A released trading session whose last reference is in the channels of a market-data session
# that is not released: the exit closes the market-data session first, and letting go of its
# channels destroys the trading session, which the exit still had to close.
HELD = r"""
import sys
from velmora import linkwell, paper
from velmora.libs import korvane
from live_session import BROKER, PASSWORD, SHORT, USER, sessions, set_settings

set_settings(dict(SHORT, flow_control_window=0.01, close_join_timeout=0.05))
path = sys.argv[1]
exchange = paper.Exchange("20261212")
exchange.add_account(BROKER, USER, PASSWORD)
make, made = sessions(path + ".t", exchange.open_trader_front())
trader = make()
made.clear()
trader.Release()
ans = linkwell.ThreadChan()
md = korvane.MdApi(BROKER, USER, PASSWORD, MdFrontAddr=[exchange.open_md_front().address],
                   Notify={"ans_queue": ans, "kept": trader}, flowfile=path + ".m")
assert ans.get(timeout=60) is True
del trader
print("ended", end="")
"""


def test_a_session_destroyed_while_the_exit_closes_another_is_not_touched(tmp_path):
    # Freed memory is overwritten, so that a read of the destroyed session fails for sure.
    env = dict(os.environ, PYTHONPATH=TESTS, MALLOC_PERTURB_="165")
    p = subprocess.run([sys.executable, "-c", HELD, str(tmp_path / "s")], capture_output=True,
                       text=True, errors="replace", env=env, timeout=CHILD_BOUND)
    assert p.returncode == 0, p.stderr[-2000:]
    assert p.stdout.endswith("ended")
