"""A live trading session against the paper exchange, with short time-outs."""

import glob
import os
import socket

import pytest

from velmora import linkwell, paper
from velmora.libs import _coretest, korvane

BROKER, USER = "4400", "u1"
SHORT = {"connect_watchdog": 5.0, "login_poll": 0.02, "front_probe_timeout": 0.5,
         "ctp_reconnect_interval": 0.05}


@pytest.fixture(autouse=True)
def short_settings():
    saved = {name: getattr(_coretest.settings, name) for name in SHORT}
    for name, value in SHORT.items():
        setattr(_coretest.settings, name, value)
    yield _coretest.settings
    for name, value in saved.items():
        setattr(_coretest.settings, name, value)


@pytest.fixture
def exchange():
    ex = paper.Exchange("20261212")
    ex.add_account(BROKER, USER, "pw")
    yield ex
    ex.close()


@pytest.fixture
def front(exchange):
    return exchange.open_trader_front()


def closed_address():
    """A loopback address where nothing listens."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return f"tcp://127.0.0.1:{port}"


def stop(api):
    """Releases the API and ends the session's workers that read internal channels."""
    api.Release()
    for name in ("_sendReqQryqueue", "_sendReqQryqueue_order", "_sendOnRspqueue",
                 "_OnRtnOrderqueue", "_OnRtnTradequeue", "_save_data_queue"):
        getattr(api, name).put("exception")
    for chan in (api._Reqqueue, api._Orderqueue, api._quote_queue):
        if chan is not None:
            chan.put("exception")


@pytest.fixture
def session(tmp_path, front):
    """make(**kw): a TraderApi on the paper front, its channels and folder filled in."""
    made = []

    def make(**kw):
        kw.setdefault("TradeFrontAddr", [front.address])
        kw.setdefault("AuthCode", "code")
        kw.setdefault("Reqqueue", linkwell.ThreadChan())
        kw.setdefault("Orderqueue", linkwell.ThreadChan())
        kw.setdefault("VMexception_queue", linkwell.ThreadChan())
        kw.setdefault("flowfile", str(tmp_path))
        api = korvane.TraderApi(kw.pop("BrokerID", BROKER), USER, "pw", **kw)
        made.append(api)
        return api

    yield make
    for api in made:
        stop(api)


def log_text(api):
    """Everything in the session's dated log files."""
    return "".join(open(p, encoding="utf-8").read()
                   for p in sorted(glob.glob(os.path.join(api._logfile, "*.txt"))))


def wait_for(predicate, timeout=3.0, step=0.01):
    import time
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()
