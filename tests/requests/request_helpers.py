"""Helpers of the request engine tests: the relay that stands in for the query-answer consumer,
login through it, and waiting."""

import threading

from velmora.libs import _coretest

from live_session import BROKER, PASSWORD, USER, log_text, stop, wait_for  # noqa: F401

AUTH = "code"
DAY = "20261212"
# Limits wide enough that the flow controller never holds a test back unless it means to.
WIDE = {"Session": 1000, "ReqQry": 1000, "OrderInsert": 1000, "OrderAction": 1000,
        "order_exe": 10, "ex_order_exe": 10}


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


def relayed(exchange, make):
    """(api, relay): a session made by make() whose query-answer consumer the relay replaces
    before the front answers its authentication. Taken over later, the consumer could take that
    answer itself, log in and run the start-up, whose queries and lines the tests do not expect."""
    exchange.withhold_answer("ReqAuthenticate")
    api = make()
    relay = Relay(api)
    exchange.release_answers("ReqAuthenticate")
    return api, relay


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

