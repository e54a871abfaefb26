"""A live session on the paper exchange for the request engine, with short time-outs.

The query-answer consumer belongs to start-up loading; here a small relay stands in for it: it
posts one answer note per answer on `_RoadOne` and hands a waiting caller its result, the way
that consumer does.
"""

import glob
import os
import threading
import time

import pytest

from velmora import linkwell, paper
from velmora.libs import _coretest, korvane

BROKER, USER, PASSWORD, AUTH = "4400", "u1", "pw", "code"
DAY = "20261212"
SHORT = {"connect_watchdog": 5.0, "login_poll": 0.01, "front_probe_timeout": 0.5,
         "ctp_reconnect_interval": 0.05, "query_answer_timeout": 2.0, "flow_control_poll": 0.002}
# Limits wide enough that the flow controller never holds a test back unless it means to.
WIDE = {"Session": 1000, "ReqQry": 1000, "OrderInsert": 1000, "OrderAction": 1000,
        "order_exe": 10, "ex_order_exe": 10}
INSTRUMENTS = [
    dict(InstrumentID="rb2601", ExchangeID="SHFE", ProductID="rb", ProductClass="1",
         VolumeMultiple=10, PriceTick=1.0),
]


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
    ex = paper.Exchange(DAY)
    ex.add_account(BROKER, USER, PASSWORD, Balance=1_000_000.0)
    ex.load_instruments(INSTRUMENTS)
    yield ex
    ex.close()


@pytest.fixture
def front(exchange):
    return exchange.open_trader_front()


def stop(api):
    api.Release()
    for name in ("_sendReqQryqueue", "_sendReqQryqueue_order", "_sendOnRspqueue",
                 "_OnRtnOrderqueue", "_OnRtnTradequeue", "_save_data_queue", "_RoadOne"):
        getattr(api, name).put("exception")
    for chan in (api._Reqqueue, api._Orderqueue):
        if chan is not None:
            chan.put("exception")


class Relay:
    """Takes the place of the query-answer consumer."""

    def __init__(self, api):
        self.api = api
        api._sendOnRspqueue.put("exception")
        assert api.sendrsp.join(2.0)
        self.answers = []
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        api = self.api
        while True:
            msg = api._sendOnRspqueue.get()
            if msg == "exception":
                return
            self.answers.append(msg)
            n, info, last = msg["nRequestID"], msg["pRspInfo"], msg["bIsLast"]
            failed = bool(info) and info.get("ErrorID", 0) != 0
            if last and msg["rsp"] is None and not failed:
                info = {"ErrorID": 1, "ErrorMsg": "数据为空"}
            elif msg["rsp"] is not None and not failed:
                req = api._ReqID.get(n, {})
                if req.get("wait_return") and not req.get("no_back"):
                    _coretest.requests_deliver(api, n, dict(msg["rsp"], nRequestID=n))
            api._RoadOne.put({"nRequestID": n, "bIsLast": last, "pRspInfo": info})

    def close(self):
        self.api._sendOnRspqueue.put("exception")
        self.thread.join(2.0)


@pytest.fixture
def session(tmp_path, front):
    """make(**kw): a TraderApi on the paper front; relay=True puts the relay in place."""
    made, relays = [], []

    def make(relay=True, **kw):
        kw.setdefault("TradeFrontAddr", [front.address])
        kw.setdefault("AuthCode", AUTH)
        kw.setdefault("Reqqueue", linkwell.ThreadChan())
        kw.setdefault("Orderqueue", linkwell.ThreadChan())
        kw.setdefault("VMexception_queue", linkwell.ThreadChan())
        kw.setdefault("flowfile", str(tmp_path))
        kw.setdefault("_FTDmaxsize", dict(WIDE))
        api = korvane.TraderApi(BROKER, USER, PASSWORD, **kw)
        made.append(api)
        if relay:
            relays.append(Relay(api))
        return api

    yield make
    for r in relays:
        r.close()
    for api in made:
        stop(api)


def finished(api, n):
    req = api._ReqID.get(n)
    return req is not None and req.get("on_road") is False


def log_in(api):
    """Authentication (sent at connection) and login, answered through the relay."""
    assert wait_for(lambda: finished(api, 1))
    kw = {}
    api.sendreq("ReqUserLogin", kw)
    assert wait_for(lambda: finished(api, kw["nRequestID"]))
    _coretest.requests_progress_off(api)
    api._is_login = True
    return api


@pytest.fixture
def api(session):
    """A logged-in session with the relay in place."""
    return log_in(session())


@pytest.fixture
def held(session, exchange):
    """A session whose two senders have stopped, so queued requests stay on their channels."""
    exchange.withhold_answer("ReqAuthenticate")
    api = session(relay=False)
    assert wait_for(lambda: finished(api, 1) or api._ReqID.get(1, {}).get("on_road"))
    api._sendReqQryqueue.put("exception")
    api._RoadOne.put({"nRequestID": 1, "bIsLast": True, "pRspInfo": None})
    assert api.sendreqqry.join(2.0)
    api._sendReqQryqueue_order.put("exception")
    assert api.sendreqqry_order.join(2.0)
    return api


def log_text(api):
    return "".join(open(p, encoding="utf-8").read()
                   for p in sorted(glob.glob(os.path.join(api._logfile, "*.txt"))))


def wait_for(predicate, timeout=3.0, step=0.005):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()
