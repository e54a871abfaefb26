"""Quote snapshot answers and the login answer."""

import math

import pytest

from velmora.libs._coretest import books as hooks

from velmora.demo import account
from books_helpers import answer, record, send_waiting, wait_for


@pytest.fixture
def started(session, exchange):
    account.load(exchange, "u1")
    exchange.publish(dict(InstrumentID="IF2601", LastPrice=3900.0, Volume=0, BidPrice1=3899.0,
                          BidVolume1=0, AskPrice1=3901.0, AskVolume1=2, Turnover=0.0,
                          UpdateTime=""))
    api = session()
    assert api._Notify["ans_queue"].get(timeout=20.0) is True
    return api


def test_snapshots_of_the_held_instruments_are_kept_with_their_additions(started):
    book = started._DepthMarketData
    rb, sr, au = book["rb2601"], book["SR601"], book["au2602"]
    assert rb["AveragePrice"] == 3520.0             # turnover / volume / contract size
    assert sr["AveragePrice"] == 56000.0            # CZCE: turnover / volume
    assert (rb["price_decs"], au["price_decs"]) == (1, 2)
    assert (rb["ins_class"], book["IF2601-C-3900"]["ins_class"]) == ("FUTURE", "CALL")
    assert book["m2601-P-2900"]["ins_class"] == "PUT"
    assert list(rb)[-2:] == ["price_decs", "ins_class"]
    assert rb["TradingDay"] == account.TRADING_DAY and len(rb["ActionDay"]) == 8
    # No trade yet: no day prices, no price where a level has no volume.
    idx = book["IF2601"]
    for key in ("LastPrice", "OpenPrice", "Turnover", "AveragePrice", "BidPrice1"):
        assert math.isnan(idx[key]), key
    assert idx["AskPrice1"] == 3901.0
    assert len(idx["UpdateTime"]) == 8 and idx["UpdateTime"][2] == ":"


def test_a_snapshot_of_another_instrument_fails_the_waiting_caller(started, exchange):
    exchange.delay_answer("ReqQryDepthMarketData", 1.0)
    n = send_waiting(started, "ReqQryDepthMarketData",
                                       {"InstrumentID": "rb2601"})
    assert wait_for(lambda: list(started._nRequestID_req) == [n])
    other = record("CThostFtdcDepthMarketDataField", InstrumentID="m2605", Volume=1)
    started.OnRspQryDepthMarketData(other, None, n, True)
    assert hooks.take_outcome(started, n, 5.0) is False
    assert hooks.take_result(started, n, 0.01) is None


def test_a_snapshot_reaches_its_waiting_caller(started):
    n = send_waiting(started, "ReqQryDepthMarketData",
                                       {"InstrumentID": "m2605"})
    assert hooks.take_outcome(started, n, 5.0) is True
    snap = hooks.take_result(started, n, 1.0)
    assert snap["InstrumentID"] == "m2605" and snap["LastPrice"] == 2900.0


def login(max_ref, front=3, session_id=9):
    return record("CThostFtdcRspUserLoginField", FrontID=front, SessionID=session_id,
                  TradingDay="20261212", MaxOrderRef=max_ref)


def test_login_answer_takes_the_session_identity_and_never_lowers_the_order_reference(quiet):
    answer(quiet, "OnRspUserLogin", [login("      12")])
    assert (quiet._FrontID, quiet._SessionID, quiet.TradingDay) == (3, 9, "20261212")
    assert quiet._OrderRef == 12
    answer(quiet, "OnRspUserLogin", [login("5", front=4)])
    assert quiet._OrderRef == 12 and quiet._FrontID == 4
    answer(quiet, "OnRspUserLogin", [login("")])
    assert quiet._OrderRef == 12
    queued = [r["reqfuncname"] for r in quiet._ReqID.values()]
    assert queued == ["ReqAuthenticate"] + ["ReqSettlementInfoConfirm"] * 3


def test_answers_that_are_not_the_last_do_nothing_in_the_chain(quiet):
    quiet.OnRspAuthenticate(None, None, 1, False)
    quiet.OnRspUserLogin(login("50"), None, 2, False)
    answer(quiet, "OnRspQryCombLeg", [])
    assert quiet._OrderRef == 0 and len(quiet._ReqID) == 1
