"""Helpers of the start-up loading tests."""

import os
import time

from velmora.libs import _coretest
from velmora.libs import thosttraderapi as tdapi

from live_session import log_text, wait_for  # noqa: F401  (the suites import them from here)


def events(api, timeout=0.0):
    """The events on "rtn_queue" so far."""
    chan = api._Notify["rtn_queue"]
    out = []
    while True:
        try:
            out.append(chan.get(timeout=timeout) if timeout else chan.get_nowait())
        except Exception:
            return out


def answer(api, callback, records, n=900, info=None):
    """Hands records to the session's callback as the answers of request n, the last one
    flagged; an empty list gives one empty last answer. Waits until they are applied."""
    records = list(records) or [None]
    for i, rec in enumerate(records):
        getattr(api, callback)(rec, info, n, i == len(records) - 1)
    settle(api)


def startup_request(api, name):
    """The number of a query `name` queued as the start-up chain of the connection now up queues
    its queries: the answers handed over under it are that chain's, and only those take the
    start-up further."""
    return _coretest.requests_startup_request(api, name)


def startup_answer(api, callback, records, info=None):
    """answer() as the answers of the start-up chain's own query of the callback
    ("OnRspQryTradingAccount": "ReqQryTradingAccount")."""
    n = startup_request(api, "Req" + callback[len("OnRsp"):])
    answer(api, callback, records, n=n, info=info)


def settle(api):
    """Waits until the answer consumer has taken everything posted to it."""
    assert wait_for(lambda: api._sendOnRspqueue.empty())
    # The last message taken may still be in hand: a marker answer behind it tells.
    marker = tdapi.CThostFtdcCombLegField(CombInstrumentID=f"#settle{time.monotonic_ns()}")
    api.OnRspQryCombLeg(marker, None, 0, False)
    assert wait_for(lambda: marker.CombInstrumentID in api._CombInstrumentIDs)


def csv_text(api, name):
    with open(os.path.join(api._logfile, name), encoding="utf-8") as f:
        return f.read()


def record(type_name, **fields):
    return getattr(tdapi, type_name)(**fields)


def send_waiting(api, name, kw):
    """Queues request name for a caller that waits for it; returns its number."""
    kw = dict(kw, wait_return=True)
    api.sendreq(name, kw)
    return kw["nRequestID"]
