"""The end of the interpreter while daemon threads wait in our calls without the GIL: the process
ends normally and what the program left in Python's buffered files is written. A thread that
came back to the GIL while the interpreter was ending used to abort the process ("terminate
called without an active exception")."""

import os
import subprocess
import sys

import pytest

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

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
    make, made = sessions(path + ".d", exchange.open_trader_front())
    if kind == "data_lock.acquire":
        # Each acquire lets the GIL go and takes it back; the threads keep taking the lock in
        # turn.
        ns = {"lock": make().data_lock}
        exec("def wait():\n    while True:\n        if lock.acquire(timeout=0.001):\n"
             "            lock.release()\n", ns)
    else:
        # A lookup of the books lets the GIL go while it takes data_lock.
        ns = {"api": make()}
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
                       text=True, errors="replace", env=env, timeout=60)
    assert p.returncode == 0, p.stderr[-2000:]
    assert "terminate called" not in p.stderr
    assert p.stdout.endswith("printed at exit")
    with open(path, encoding="utf-8") as f:
        assert f.read() == "written at exit"
