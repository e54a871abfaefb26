"""Quote snapshots and funds, from the books or by a query to the front that blocks its caller."""

import threading

import pytest

from velmora import linkwell
from velmora.demo import account
from velmora.libs import _coretest

from live_session import log_text, wait_for

SNAPSHOT_FAILED = "查询合约行情快照超时或其他错误,参数:"
SNAPSHOT_LATE = "查询合约行情快照超时,参数:"
FUNDS_FAILED = "查询资金账户超时或其他错误,参数:"


@pytest.fixture
def started(session, exchange):
    """make(**kw): a session on the demo account, started."""
    account.load(exchange, "u1")

    def make(**kw):
        api = session(**kw)
        assert api._Notify["ans_queue"].get(timeout=20.0) is True
        return api
    return make


def test_a_quote_of_the_quote_book_is_a_copy_and_asks_nothing(started):
    api = started(quote_queue=linkwell.ThreadChan())
    # The start-up's snapshots of the held instruments reach the quote book.
    assert wait_for(lambda: "rb2601" in api._Quote)
    before = api._nRequestID
    i = {"InstrumentID": "rb2601"}
    q = api.get_quote(i)
    assert repr(q) == repr(api._Quote["rb2601"]) and q["LastPrice"] == 3520.0
    assert i == {"InstrumentID": "rb2601"} and api._nRequestID == before


def test_a_quote_missing_from_the_book_comes_from_the_front(started):
    api = started()
    i = {"InstrumentID": "m2605", "ReqID": 7}
    q = api.get_quote(i)
    assert q["InstrumentID"] == "m2605" and q["LastPrice"] == 2900.0
    assert q["ExchangeID"] == "DCE" and q["ins_class"] == "FUTURE"
    # The caller's dict is the request: marked as waited for, numbered, named.
    assert i["wait_return"] is True and i["reqfuncname"] == "ReqQryDepthMarketData"
    assert list(i)[:3] == ["InstrumentID", "ReqID", "wait_return"]
    assert i["nRequestID"] == api._nRequestID
    # get_market_data always asks the front.
    api2 = api.get_market_data({"InstrumentID": "m2605"})
    assert api2["LastPrice"] == 2900.0


def test_an_unknown_instrument_raises_before_anything_is_sent(started):
    api = started()
    before = api._nRequestID
    i = {"InstrumentID": "zz9999"}
    with pytest.raises(KeyError):
        api.get_quote(i)
    assert i["wait_return"] is True and api._nRequestID == before
    with pytest.raises(KeyError):
        api.get_quote({})
    j = {}
    with pytest.raises(KeyError):
        api.get_market_data(j)
    assert j == {"wait_return": True, "reqfuncname": "ReqQryDepthMarketData", "reqfunc": "ReqQry",
                 "product": ""}
    assert SNAPSHOT_FAILED not in log_text(api)


def test_an_empty_snapshot_answer_gives_none_and_a_log_line(started):
    api = started()
    i = {"InstrumentID": "rb2609"}  # listed, never quoted
    assert api.get_market_data(i) is None
    assert SNAPSHOT_FAILED in log_text(api) and "'InstrumentID': 'rb2609'" in log_text(api)


def test_a_result_that_does_not_come_in_time_gives_none_and_the_time_out_line(started):
    api = started()
    _coretest.settings.snapshot_result_timeout = 0.05
    try:
        # The answer is kept from callers: the query succeeds, no result follows.
        assert api.get_market_data({"InstrumentID": "m2605", "no_back": True}) is None
    finally:
        _coretest.settings.snapshot_result_timeout = 60.0
    assert SNAPSHOT_LATE in log_text(api)


def test_overlapping_callers_each_get_their_own_snapshot(started, exchange):
    api = started()
    exchange.delay_answer("ReqQryDepthMarketData", 0.1, times=3)
    ids = ["rb2601", "m2605", "SR601"]
    got = {}

    def ask(iid):
        got[iid] = api.get_market_data({"InstrumentID": iid})
    threads = [threading.Thread(target=ask, args=(iid,)) for iid in ids]
    for t in threads:
        t.start()
    for t in threads:
        t.join(10.0)
    assert {iid: q["InstrumentID"] for iid, q in got.items()} == {iid: iid for iid in ids}


def test_a_snapshot_of_another_instrument_fails_its_caller(started, exchange):
    from velmora.libs import thosttraderapi as tdapi
    api = started()
    exchange.withhold_answer("ReqQryDepthMarketData")
    got = []
    caller = threading.Thread(target=lambda: got.append(
        api.get_market_data({"InstrumentID": "rb2601"})))
    before = api._nRequestID
    caller.start()
    assert wait_for(lambda: list(api._nRequestID_req) == [before + 1])
    other = tdapi.CThostFtdcDepthMarketDataField(InstrumentID="m2605", Volume=1)
    api.OnRspQryDepthMarketData(other, None, before + 1, True)
    caller.join(5.0)
    assert got == [None] and SNAPSHOT_FAILED in log_text(api)


def test_funds_from_the_front_and_from_the_books(started, exchange):
    api = started()
    i = {}
    funds = api.get_account_ctp(i)
    assert funds == api._AccountDict and funds["static_balance"] == funds["PreBalance"]
    assert i["reqfuncname"] == "ReqQryTradingAccount" and i["wait_return"] is True
    kept = api.get_account()
    assert kept == api._AccountDict and kept is not api.get_account()
    exchange.set_return_code("ReqQryTradingAccount", -2)
    assert api.get_account_ctp({}) is None
    assert FUNDS_FAILED in log_text(api)


def test_the_request_channel_serves_the_queries(started):
    api = started()
    api._Reqqueue.put({"reqfuncname": "get_quote", "ReqID": 3, "InstrumentID": "m2605"})
    api._Reqqueue.put({"reqfuncname": "get_account", "ReqID": 4})
    api._Reqqueue.put({"reqfuncname": "get_quote", "ReqID": 5, "InstrumentID": "rb2609"})
    ans = api._Notify["ans_queue"]
    first, second, third = (ans.get(timeout=10.0) for _ in range(3))
    assert first[3]["InstrumentID"] == "m2605" and first["return"] is True
    assert second[4] == api._AccountDict
    assert third == {5: None, "return": True}


@pytest.mark.parametrize("request_, answered", [
    ({"reqfuncname": "get_market_data", "InstrumentID": "m2605"}, "InstrumentID"),
    ({"reqfuncname": "get_account_ctp"}, "Balance"),
])
def test_the_sessions_own_marks_in_a_users_request_are_not_taken_from_it(started, request_,
                                                                        answered):
    api = started()
    # no_back would keep the result from its caller, who waits out the result time-out with
    # every request behind it; no_log would hide the query from the log.
    request = dict(request_, ReqID=6, no_back=True, no_log=True, wait_return=False)
    api._Reqqueue.put(request)
    answer = api._Notify["ans_queue"].get(timeout=5.0)
    assert answered in answer[6]
    n = request["nRequestID"]
    assert f"nRequestID:{n}," in log_text(api)
    assert (request["no_back"], request["no_log"]) == (True, True)
