"""Helpers of the channel tests."""

import threading

# Long enough that a test which fails hangs for a bounded time instead of for good.
SAFETY = 10.0


def start(fn, *args):
    """Runs fn(*args) on a daemon thread; returns the thread and a dict holding its result or
    error."""
    out = {}

    def run():
        try:
            out["result"] = fn(*args)
        except BaseException as e:  # noqa: BLE001 - handed to the test
            out["error"] = e

    t = threading.Thread(target=run, daemon=True)
    t.start()
    return t, out


def is_blocked(t, grace=0.05):
    """True when thread t is still waiting after a short grace period."""
    t.join(grace)
    return t.is_alive()
