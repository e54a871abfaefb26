"""A live session on the paper exchange for the request engine, with short time-outs.

The query-answer consumer belongs to start-up loading; here a small relay stands in for it: it
posts one answer note per answer on `_RoadOne` and hands a waiting caller its result, the way
that consumer does.
"""

import pytest

from velmora import linkwell, paper
from velmora.libs import _coretest, korvane

from request_helpers import (AUTH, BROKER, DAY, PASSWORD, USER, WIDE, Relay, finished, log_in,
                             stop, wait_for)

SHORT = {"connect_watchdog": 5.0, "login_poll": 0.01, "front_probe_timeout": 0.5,
         "ctp_reconnect_interval": 0.05, "query_answer_timeout": 2.0, "flow_control_poll": 0.002}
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
