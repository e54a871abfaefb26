"""Feeding a backtest's query sender, query-answer consumer and order-return consumer recorded
callbacks, the way its router posts them, and waiting until they are handled."""

import threading

from velmora.libs import thosttraderapi as tdapi

from live_session import log_text, wait_for  # noqa: F401  (the suites import them from here)


def record(type_name, **fields):
    return getattr(tdapi, type_name)(**fields)


def info(error_id, msg="错误"):
    return record("CThostFtdcRspInfoField", ErrorID=error_id, ErrorMsg=msg)


def answer(api, callback, records, n=900, rsp_info=None, reqoper="查询"):
    """Posts records as the answers of request n, the last one flagged (an empty list: one empty
    last answer), and returns the note the consumer put for the last one. Call only while the
    query sender waits for no answer, or its own request takes the note."""
    records = list(records) or [None]
    kw = {"reqfunc": "ReqQry", "reqoper": reqoper}
    for i, rec in enumerate(records):
        api.to_dict(rec, rsp_info, n, i == len(records) - 1, callback, kw)
    while True:
        note = api._RoadOne.get(timeout=5)
        if note["nRequestID"] == n and note["bIsLast"]:
            return note


def send(api, reqfuncname, code=0, label="查询", **kw):
    """Hands the query sender a request item whose operation returns code; returns the calls the
    operation received (field record, request number)."""
    calls = []

    def operation(field, n):
        calls.append((field, n))
        return code

    api._sendReqQryqueue.put((operation, {"field": 1}, label, dict(kw, reqfuncname=reqfuncname)))
    return calls


def sent(calls, n=1):
    """Waits until the operation of send() was called as request n: the request is on the road."""
    assert wait_for(lambda: any(number == n for _, number in calls))


def outcome(api, timeout=5):
    return api._BackSuccFail.get(timeout=timeout)


def start_order_returns(api):
    """Runs the order-return consumer on a thread of its own; returns the thread."""
    t = threading.Thread(target=api._checkOnRtnOrder, daemon=True)
    t.start()
    return t


def events(run, kind):
    """The payloads of the events of one kind delivered so far."""
    return [e[kind] for e in run.events() if kind in e]
