import threading

import pytest

import velmora.linkwell as lw

# Long enough that a test which fails hangs for a bounded time instead of for good.
SAFETY = 10.0


@pytest.fixture
def settings():
    """The channel settings, restored after the test."""
    s = lw._settings
    saved = {k: getattr(s, k) for k in ("flow_control_poll", "flow_control_window",
                                         "chan_signal_poll")}
    yield s
    for k, v in saved.items():
        setattr(s, k, v)


@pytest.fixture
def window(settings):
    """A short admission window, so that tests see it free up quickly."""
    settings.flow_control_window = 0.2
    return settings.flow_control_window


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
