"""Request-rate admission: how fast admissions are granted and what a refused sender costs.

Run by hand after `make install`: .venv/bin/python bench/flow_control.py
Every figure is printed with its ratio to a baseline measured in the same run:
- admission calls per second against a plain-Python controller with the same rules;
- admissions per second under a limit against the limit itself;
- CPU share of a refused sender, which asks again and again, against a sender that spins.
"""

import collections
import time

import velmora.linkwell as lw
from velmora.libs import _coretest

SPAN = 1.0  # seconds each measurement runs


class PythonController:
    """The same rules in plain Python: per-class and session counts over the window."""

    def __init__(self, limits, window):
        self.limits, self.window = limits, window
        self.sent = collections.defaultdict(collections.deque)
        self.session = collections.deque()

    def _fits(self, sent, limit, now):
        while sent and sent[0] <= now - self.window:
            sent.popleft()
        return limit is None or len(sent) < max(1, limit)

    def enable_reqtime(self, req):
        now = time.monotonic()
        cls = req.get("reqfunc")
        ok = self._fits(self.session, self.limits.get("Session"), now)
        return self._fits(self.sent[cls], self.limits.get(cls), now) and ok

    def add_reqtime(self, req):
        now = time.monotonic()
        self.sent[req.get("reqfunc")].append(now)
        self.session.append(now)


def calls_per_second(controller, req):
    n, end = 0, time.monotonic() + SPAN
    while time.monotonic() < end:
        if controller.enable_reqtime(req):
            controller.add_reqtime(req)
        n += 1
    return n / SPAN


def admissions_per_second(controller, req):
    granted, start = 0, time.monotonic()
    while time.monotonic() - start < SPAN:
        if controller.enable_reqtime(req):
            controller.add_reqtime(req)
            granted += 1
    return granted / (time.monotonic() - start)


def cpu_share(ask):
    wall0, cpu0 = time.monotonic(), time.thread_time()
    while time.monotonic() - wall0 < SPAN:
        ask()
    return (time.thread_time() - cpu0) / (time.monotonic() - wall0)


def main():
    settings = _coretest.settings
    window = settings.flow_control_window
    req = {"reqfunc": "ReqQry"}

    free = {"Session": 10**9, "ReqQry": 10**9}
    ours = calls_per_second(lw.ThreadChan(maxsize=1, maxlen=free), req)
    base = calls_per_second(PythonController(free, window), req)
    print(f"unlimited admission calls/s: {ours:12.0f}  plain Python {base:12.0f}  "
          f"ratio {ours / base:.2f}")

    limit = 50
    settings.flow_control_window = 0.1
    limited = {"Session": 10**9, "ReqQry": limit}
    rate = admissions_per_second(lw.ThreadChan(maxsize=1, maxlen=limited), req)
    ideal = limit / settings.flow_control_window
    print(f"admissions/s under a limit:  {rate:12.0f}  limit {ideal:12.0f}         "
          f"ratio {rate / ideal:.2f}")

    settings.flow_control_window = 10.0
    held = lw.ThreadChan(maxsize=1, maxlen={"Session": 6, "ReqQry": 1})
    held.enable_reqtime(req)
    held.add_reqtime(req)
    waiting = cpu_share(lambda: held.enable_reqtime(req))
    spinning = cpu_share(lambda: None)
    print(f"CPU share of a refused sender: {waiting:10.3f}  spinning {spinning:10.3f}       "
          f"ratio {waiting / spinning:.3f}")
    settings.flow_control_window = window


if __name__ == "__main__":
    main()
