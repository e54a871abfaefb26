"""Sessions on the paper exchange for the start-up loading tests, with short time-outs."""

import pytest

from velmora import linkwell, paper
from velmora.libs import _coretest, korvane

from books_helpers import wait_for

BROKER, USER = "4400", "u1"
SHORT = {"connect_watchdog": 5.0, "login_poll": 0.02, "front_probe_timeout": 0.5,
         "ctp_reconnect_interval": 0.05, "flow_control_window": 0.01}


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


def stop(api):
    """Releases the API and ends the session's workers."""
    api.Release()
    api._sendReqQryqueue.clear()
    for name in ("_sendReqQryqueue", "_sendReqQryqueue_order", "_sendOnRspqueue",
                 "_OnRtnOrderqueue", "_OnRtnTradequeue", "_save_data_queue"):
        getattr(api, name).put("exception")
    api._RoadOne.put("Disconnected")
    for chan in (api._Reqqueue, api._Orderqueue, api._quote_queue):
        if chan is not None:
            chan.put("exception")


@pytest.fixture
def session(tmp_path, front):
    """make(**kw): a TraderApi on the paper front with the user's channels in Notify."""
    made = []

    def make(**kw):
        kw.setdefault("TradeFrontAddr", [front.address])
        kw.setdefault("AuthCode", "code")
        kw.setdefault("Reqqueue", linkwell.ThreadChan())
        kw.setdefault("Orderqueue", linkwell.ThreadChan())
        kw.setdefault("VMexception_queue", linkwell.ThreadChan())
        kw.setdefault("Notify", {"rtn_queue": linkwell.ThreadChan(),
                                 "ans_queue": linkwell.ThreadChan()})
        kw.setdefault("flowfile", str(tmp_path))
        api = korvane.TraderApi(kw.pop("BrokerID", BROKER), USER, "pw", **kw)
        made.append(api)
        return api

    yield make
    for api in made:
        stop(api)


@pytest.fixture
def quiet(session, exchange):
    """A connected session whose authentication is never answered: the answers a test
    hands to its callbacks are the only ones, and the requests they queue stay queued."""
    exchange.withhold_answer("ReqAuthenticate")
    api = session()
    assert wait_for(lambda: len(api._ReqID) == 1)
    return api
