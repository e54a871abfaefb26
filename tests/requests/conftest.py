"""A live session on the paper exchange for the request engine, with short time-outs.

The query-answer consumer belongs to start-up loading; here a small relay stands in for it: it
posts one answer note per answer on `_RoadOne` and hands a waiting caller its result, the way
that consumer does.
"""

import pytest

from velmora import paper

from live_session import SHORT, front, sessions, shortened  # noqa: F401
from request_helpers import (AUTH, BROKER, DAY, PASSWORD, USER, WIDE, finished, log_in, relayed,
                             stop, wait_for)

INSTRUMENTS = [
    dict(InstrumentID="rb2601", ExchangeID="SHFE", ProductID="rb", ProductClass="1",
         VolumeMultiple=10, PriceTick=1.0),
]


@pytest.fixture(autouse=True)
def short_settings():
    yield from shortened(dict(SHORT, login_poll=0.01, query_answer_timeout=2.0,
                              flow_control_poll=0.002))


@pytest.fixture
def exchange():
    ex = paper.Exchange(DAY)
    ex.add_account(BROKER, USER, PASSWORD, Balance=1_000_000.0)
    ex.load_instruments(INSTRUMENTS)
    yield ex
    ex.close()


@pytest.fixture
def session(tmp_path, exchange, front):
    """make(**kw): a TraderApi on the paper front; relay=True puts the relay in place before the
    front answers the authentication."""
    new, made = sessions(tmp_path, front, AuthCode=AUTH, _FTDmaxsize=lambda: dict(WIDE))
    relays = []

    def make(relay=True, **kw):
        if not relay:
            return new(**kw)
        api, r = relayed(exchange, lambda: new(**kw))
        relays.append(r)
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
