"""Combining and splitting held legs through the session on the paper exchange: the verdict
answers the request that asked for it, and the session's details follow the exchange's."""

import pytest

from velmora.libs import _coretest

from live_session import USER, WAIT, log_text, wait_for

DAY = "20261212"


def future(InstrumentID, ExchangeID):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, ProductID=InstrumentID[:2],
                ProductClass="1", VolumeMultiple=10, PriceTick=1.0, LongMarginRatio=0.08,
                ShortMarginRatio=0.09)


def held(InstrumentID, ExchangeID, Direction, TradeID, Volume):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, Direction=Direction,
                OpenDate="20261211", TradeID=TradeID, Volume=Volume, OpenPrice=3000.0,
                TradeType="0", TradingDay=DAY, HedgeFlag="1", LastSettlementPrice=3010.0,
                SettlementPrice=3010.0)


CASES = [("DCE", "SP", "m2601", "m2605"), ("GFEX", "SP", "si2601", "si2605"),
         ("CZCE", "SPC", "SR601", "SR605")]


@pytest.fixture(params=CASES, ids=[c[0] for c in CASES])
def spread(request, exchange):
    ExchangeID, strategy, one, two = request.param
    exchange.load_instruments([future(one, ExchangeID), future(two, ExchangeID)])
    # Leg one long, leg two short: what a bought calendar spread is made of.
    exchange.load_position_details(USER, [held(one, ExchangeID, "0", "11", 3),
                                          held(two, ExchangeID, "1", "12", 3)])
    return dict(InstrumentID=f"{strategy} {one}&{two}", ExchangeID=ExchangeID, legs=(one, two))


def act(api, spread, CombDirection, Volume):
    kw = {"InstrumentID": spread["InstrumentID"], "ExchangeID": spread["ExchangeID"],
          "Volume": Volume, "Direction": "Buy", "CombDirection": CombDirection, "HedgeFlag": "1"}
    return _coretest.requests_query(api, "ReqCombActionInsert", kw, outcome_timeout=WAIT)


def combined(api, spread):
    """{LegID: TotalAmt} of the session's combination details of the spread."""
    out = {}
    for c in api._PositionCombineDetailDict.values():
        if c["CombInstrumentID"] == spread["InstrumentID"]:
            out[c["LegID"]] = out.get(c["LegID"], 0) + c["TotalAmt"]
    return out


def plain(api, InstrumentID):
    return sum(d["Volume"] for d in api._PositionDetailDict.values()
               if d["InstrumentID"] == InstrumentID and d["TradeType"] != "4")


def test_combining_then_splitting_follows_the_exchange(start, spread):
    api = start()
    one, two = spread["legs"]
    got = act(api, spread, "Comb", 2)
    assert got["outcome"] == "Success", got
    assert wait_for(lambda: combined(api, spread) == {0: 2, 1: 2}), combined(api, spread)
    assert (plain(api, one), plain(api, two)) == (1, 1)
    got = act(api, spread, "UnComb", 2)
    assert got["outcome"] == "Success", got
    assert wait_for(lambda: plain(api, one) == 3 and plain(api, two) == 3)
    assert sum(combined(api, spread).values()) == 0
    assert log_text(api).count(" -OnRtnCombAction申请组合,") == 2
    assert "监测到外部申请组合" not in log_text(api)


def test_a_refused_combination_answers_its_request_with_the_exchanges_text(start, spread):
    api = start()
    got = act(api, spread, "Comb", 4)  # one lot more than either leg holds
    assert got["outcome"] == "Failure", got
    assert "持仓不足" in log_text(api)
    assert combined(api, spread) == {}
    assert plain(api, spread["legs"][0]) == 3


def test_a_combination_of_another_session_is_booked_and_noticed(start, spread):
    api, other = start(), start()
    assert act(other, spread, "Comb", 1)["outcome"] == "Success"
    assert wait_for(lambda: combined(api, spread) == {0: 1, 1: 1})
    assert wait_for(lambda: " -监测到外部申请组合,合约:" + spread["InstrumentID"] +
                    ", 方向:多, 数量:1, 执行:合并, 状态:" in log_text(api))
