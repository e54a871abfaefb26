"""A plain close of a leg of a combination formed in the session, through a live session: the
exchange takes the plain lots first and a combined lot only for what they cannot cover, with
its combination, as the session books it; lot by lot and in the funds the two agree."""

import pytest

from velmora import linkwell, paper

from live_session import (BROKER, PASSWORD, SHORT, USER, as_dict, shortened, started_sessions,
                          wait_for)
from paper_helpers import DAY, exchange_lots, order, returns, session_lots, statuses, tick

SPREAD = "SP m2601&m2605"
PRICES = {"m2601": 2900.0, "m2605": 2950.0}
ORDER = dict(ExchangeID="DCE", HedgeFlag="1", advanced=None, OrderMemo="", avoid_self_trade=False)
FUNDS = ("Balance", "Available", "CurrMargin", "Commission", "CloseProfit", "PositionProfit")


def future(InstrumentID, ProductClass="1"):
    return dict(InstrumentID=InstrumentID, ExchangeID="DCE", ProductID="m",
                ProductClass=ProductClass, VolumeMultiple=10, PriceTick=1.0,
                LongMarginRatio=0.1, ShortMarginRatio=0.1, MaxLimitOrderVolume=500,
                MinLimitOrderVolume=1)


def quote(InstrumentID):
    p = PRICES[InstrumentID]
    return dict(InstrumentID=InstrumentID, ExchangeID="DCE", LastPrice=p, BidPrice1=p - 1,
                BidVolume1=50, AskPrice1=p + 1, AskVolume1=50, Volume=100,
                UpdateTime="09:30:00", PreSettlementPrice=p - 20, UpperLimitPrice=p * 1.1,
                LowerLimitPrice=p * 0.9)


@pytest.fixture
def dalian():
    ex = paper.Exchange(DAY)
    ex.add_account(BROKER, USER, PASSWORD, Balance=1_000_000.0)
    ex.load_instruments([future("m2601"), future("m2605"), future(SPREAD, ProductClass="3")])
    ex.load_margin_rates([dict(InstrumentID="m", LongMarginRatioByMoney=0.12,
                               ShortMarginRatioByMoney=0.12)])
    # Closing earlier lots costs more than closing today's: the commission shows which it took.
    ex.load_commission_rates([dict(InstrumentID="m", OpenRatioByVolume=1.5,
                                   CloseRatioByVolume=1.5, CloseTodayRatioByVolume=0.5)])
    for iid in PRICES:
        ex.publish(quote(iid))
    yield ex
    ex.close()


@pytest.fixture(autouse=True)
def short_settings():
    yield from shortened(dict(SHORT, flow_control_window=0.01, query_answer_timeout=5.0,
                              order_answer_timeout=5.0))


@pytest.fixture
def start(tmp_path, dalian):
    chans = ("rtn_queue", "ans_queue", "ans_order_queue")
    yield from started_sessions(tmp_path, dalian.open_trader_front(),
                                Notify=lambda: {n: linkwell.ThreadChan() for n in chans})


def same_books(api, ex):
    """Whether the session's lots and funds are the exchange's (once it has booked the fill)."""
    theirs = as_dict(ex.funds(USER))
    with api.data_lock:
        ours = dict(api._AccountDict)
    return session_lots(api) == exchange_lots(ex) and all(
        ours[k] == pytest.approx(theirs[k], abs=1e-6) for k in FUNDS)


def trade(api, ex, InstrumentID, Direction, Offset):
    """One lot at the touch, filled at once; returns once the session has booked it."""
    count = len(ex.trades(USER))
    price = PRICES[InstrumentID] + (1 if Direction == "Buy" else -1)
    answer = api.insert_order(dict(ORDER, InstrumentID=InstrumentID, Direction=Direction,
                                   Offset=Offset, Volume=1, LimitPrice=price))
    assert isinstance(answer, dict), answer
    assert wait_for(lambda: len(ex.trades(USER)) == count + 1)
    assert wait_for(lambda: same_books(api, ex), timeout=10.0), (
        session_lots(api), exchange_lots(ex))


def combined(api):
    """{(leg, trade id): lots} of the session's combination details that hold lots."""
    with api.data_lock:
        return {(c["LegID"], c["TradeID"].strip()): c["TotalAmt"]
                for c in api._PositionCombineDetailDict.values() if c["TotalAmt"]}


def test_a_plain_close_takes_the_plain_lot_and_then_the_combination(start, dalian):
    api = start()
    trade(api, dalian, "m2601", "Buy", "Open")    # trade 1
    trade(api, dalian, "m2605", "Sell", "Open")   # trade 2
    assert api.insert_comb_action(dict(InstrumentID=SPREAD, ExchangeID="DCE", Volume=1,
                                       Direction="Buy", CombDirection="Comb",
                                       HedgeFlag="1")) is True
    trade(api, dalian, "m2601", "Buy", "Open")    # trade 3, younger, plain
    paid = as_dict(dalian.funds(USER))["Commission"]

    # The plain lot goes, though the combined one is older; the profit goes with the oldest lot
    # (TimeFirstVolume), as Dalian counts it.
    trade(api, dalian, "m2601", "Sell", "Close")
    assert exchange_lots(dalian) == {("m2601", "0", "1", "4"): (1, 0),
                                     ("m2605", "1", "2", "4"): (1, 0)}
    assert as_dict(dalian.funds(USER))["Commission"] == pytest.approx(paid + 0.5)
    assert combined(api) == {(0, "1"): 1, (1, "2"): 1}

    # Nothing plain is left: the combined lot goes, and the other leg leaves the combination.
    trade(api, dalian, "m2601", "Sell", "Close")
    assert exchange_lots(dalian) == {("m2605", "1", "2", "0"): (1, 1)}
    assert combined(api) == {}
    # A session started now reads the exchange's books: no combination holds lots any more.
    fresh = start()
    assert combined(fresh) == {}
    assert session_lots(fresh) == exchange_lots(dalian)


def leg(InstrumentID, ExchangeID, Direction, TradeID, OpenDate):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, Direction=Direction,
                OpenDate=OpenDate, TradeID=TradeID, Volume=1, OpenPrice=3000.0, TradeType="4",
                HedgeFlag="1", LastSettlementPrice=3000.0)


def combination(ComTradeID, CombInstrumentID, detail, LegID):
    return dict(ComTradeID=ComTradeID, CombInstrumentID=CombInstrumentID, LegID=LegID,
                TotalAmt=1, **{k: detail[k] for k in ("InstrumentID", "ExchangeID", "Direction",
                                                     "OpenDate", "TradeID")})


@pytest.mark.parametrize("exchange_id, closed, released", [
    # Dalian unwinds a vertical spread (SPC) before a calendar spread (SP), however old.
    ("DCE", "13", "14"),
    # Zhengzhou unwinds the oldest combination first.
    ("CZCE", "11", "12"),
])
def test_combinations_unwind_in_the_exchanges_order(exchange, trader, exchange_id, closed,
                                                    released):
    api, spi = trader
    exchange.load_instruments([dict(future(iid), ExchangeID=exchange_id)
                               for iid in ("x2601", "x2605", "y2601")])
    details = [leg("x2601", exchange_id, "0", "11", "20261201"),
               leg("x2605", exchange_id, "1", "12", "20261201"),
               leg("x2601", exchange_id, "0", "13", "20261202"),
               leg("y2601", exchange_id, "1", "14", "20261202")]
    exchange.load_position_details(USER, details)
    exchange.load_combine_details(USER, [
        combination("1", "SP x2601&x2605", details[0], 0),
        combination("1", "SP x2601&x2605", details[1], 1),
        combination("2", "SPC x2601&y2601", details[2], 0),
        combination("2", "SPC x2601&y2601", details[3], 1)])
    exchange.publish(tick("x2601", bid=2999.0, ask=3001.0))
    api.ReqOrderInsert(order(1, direction="1", offset="1", price=2999.0, instrument="x2601",
                             exchange=exchange_id), 1)
    assert statuses(returns(spi, 4))[2:] == [("0", 1), ("trade", 1, 2999.0)]
    held = {(d.TradeID, d.TradeType): d.Volume for d in exchange.position_details(USER)
            if d.Volume}
    kept = {d["TradeID"] for d in details} - {closed, released}
    assert held == {**{(t, "4"): 1 for t in kept}, (released, "0"): 1}
