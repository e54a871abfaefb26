"""Spreads at the paper exchange: an order on a spread is taken at its own price, 0 and below
included, checked on its legs, and filled on its legs' quotes, a trade on each leg; each exchange
combines positions under its own strategy words."""

import math

import pytest

import velmora.libs.thosttraderapi as td

from paper_helpers import (FAK, USER, answered_combine_details, as_dict, next_event, no_event,
                           order, returns, statuses, tick)

DCE_SPREAD, CZCE_SPREAD = "SP m2601&m2605", "SPD SR601&SR605"
PRICES = {"m2601": 2900.0, "m2605": 2950.0, "SR601": 5000.0, "SR605": 5100.0}


def instrument(InstrumentID, ExchangeID, ProductClass="1"):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, ProductID=InstrumentID[:2],
                ProductClass=ProductClass, VolumeMultiple=10, PriceTick=1.0,
                LongMarginRatio=0.08, ShortMarginRatio=0.08)


def held(InstrumentID, ExchangeID, Direction, TradeID, prices=PRICES):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, Direction=Direction,
                OpenDate="20261211", TradeID=TradeID, Volume=3, OpenPrice=prices[InstrumentID],
                TradeType="0", HedgeFlag="1", LastSettlementPrice=prices[InstrumentID])


@pytest.fixture
def spreads(exchange):
    """Each exchange's spread listed and its legs held as a bought spread: leg one long 3 lots,
    leg two short 3 lots."""
    exchange.load_instruments([
        instrument("m2605", "DCE"), instrument(DCE_SPREAD, "DCE", "3"),
        instrument("SR601", "CZCE"), instrument("SR605", "CZCE"),
        instrument(CZCE_SPREAD, "CZCE", "3")])
    exchange.load_position_details(USER, [
        held("m2601", "DCE", "0", "11"), held("m2605", "DCE", "1", "12"),
        held("SR601", "CZCE", "0", "21"), held("SR605", "CZCE", "1", "22")])
    for iid, price in PRICES.items():
        exchange.publish(tick(iid, last=price, bid=price - 1, ask=price + 1))
    return exchange


def spread_order(ref, InstrumentID=DCE_SPREAD, price=-49.0, direction="0", offset="0", volume=1,
                 **kw):
    exchange = {"S": "CZCE", "r": "SHFE"}.get(InstrumentID.split(" ")[-1][0], "DCE")
    return order(ref, direction=direction, offset=offset, volume=volume, price=price,
                 instrument=InstrumentID, exchange=exchange, **kw)


@pytest.mark.parametrize("make, refused", [
    # A spread's price is a difference of its legs' prices: below 0, 0 or above.
    (lambda: spread_order(1, price=-49.0), None),
    (lambda: spread_order(1, price=0.0), None),
    (lambda: spread_order(1, price=12.0), None),
    (lambda: spread_order(1, CZCE_SPREAD, price=-100.0), None),
    (lambda: spread_order(1, price=math.nan), (15, "CTP:报单字段有误")),
    # A single instrument still needs a price above 0.
    (lambda: order(1, price=-49.0, instrument="m2601", exchange="DCE"), (15, "CTP:报单字段有误")),
    (lambda: order(1, price=0.0, instrument="m2601", exchange="DCE"), (15, "CTP:报单字段有误")),
    # A close needs each leg's lots: selling the spread closes leg one's long lots and leg two's
    # short ones, three of each.
    (lambda: spread_order(1, direction="1", offset="1", volume=3), None),
    (lambda: spread_order(1, direction="1", offset="1", volume=4), (30, "CTP:平仓量超过持仓量")),
    (lambda: spread_order(1, CZCE_SPREAD, direction="1", offset="1", volume=4),
     (30, "CTP:平仓量超过持仓量")),
    # Buying it would close leg one's short lots and leg two's long ones: none are held.
    (lambda: spread_order(1, direction="0", offset="1"), (30, "CTP:平仓量超过持仓量")),
])
def test_spread_orders_are_taken_at_any_price_and_checked_on_their_legs(spreads, trader, make,
                                                                        refused):
    api, spi = trader
    api.ReqOrderInsert(make(), 3)
    if refused:
        _, (_, info, _, _) = next_event(spi, "OnRspOrderInsert")
        assert (info["ErrorID"], info["ErrorMsg"]) == refused
        next_event(spi, "OnErrRtnOrderInsert")
        assert spreads.orders(USER) == []
    else:
        assert statuses(returns(spi, 2)) == [("a", 0), ("3", 0)]


def test_a_spread_order_rests_unfilled_and_holds_its_legs_margin(spreads, trader):
    api, spi = trader
    spreads.fill_next_order()
    api.ReqOrderInsert(spread_order(1, volume=2), 1)
    assert statuses(returns(spi, 2)) == [("a", 0), ("3", 0)]
    # Neither its own quote nor a directed fill fills it: the fill waits for the next order.
    spreads.publish(tick(DCE_SPREAD, last=-50.0, bid=-51.0, ask=-50.0))
    assert no_event(spi)
    # Margin of both legs at their last prices: leg one bought, leg two sold.
    funds = as_dict(spreads.funds(USER))
    assert funds["FrozenMargin"] == pytest.approx(0.08 * (2900.0 + 2950.0) * 10 * 2)
    # The directed fill trades at the order's own price, not the book's 2901.
    api.ReqOrderInsert(order(2, price=2950.0, instrument="m2601", exchange="DCE"), 2)
    assert statuses(returns(spi, 4)) == [("a", 0), ("3", 0), ("0", 1), ("trade", 1, 2950.0)]
    # Immediate-or-cancel, it is given up at once.
    api.ReqOrderInsert(spread_order(3, kind=FAK), 3)
    assert statuses(returns(spi, 3)) == [("a", 0), ("3", 0), ("5", 0)]
    assert [t.InstrumentID for t in spreads.trades(USER)] == ["m2601"]


def combine(api, spi, InstrumentID, ExchangeID):
    """The exchange's answer to combining one lot: its last status and message."""
    api.ReqCombActionInsert(td.CThostFtdcInputCombActionField(
        InstrumentID=InstrumentID, ExchangeID=ExchangeID, Direction="0", CombDirection="0",
        Volume=1, HedgeFlag="1", BrokerID="9999", InvestorID=USER), 4)
    name, args = next_event(spi)
    if name == "OnRspCombActionInsert":
        return args[1]["ErrorMsg"]
    assert (name, args[0]["ActionStatus"]) == ("OnRtnCombAction", "a")
    return next_event(spi, "OnRtnCombAction")[1][0]["StatusMsg"]


@pytest.mark.parametrize("InstrumentID, ExchangeID, answer", [
    ("SP m2601&m2605", "DCE", "已执行"),
    ("SPD m2601&m2605", "DCE", "CTP:组合字段有误"),
    ("SPD SR601&SR605", "CZCE", "已执行"),
    ("IPS SR601&SR605", "CZCE", "已执行"),
    # Dalian's words as well, which velmora's trading session books.
    ("SP SR601&SR605", "CZCE", "已执行"),
    ("XYZ SR601&SR605", "CZCE", "CTP:组合字段有误"),
])
def test_each_exchange_combines_under_its_own_words(spreads, trader, InstrumentID, ExchangeID,
                                                    answer):
    api, spi = trader
    assert combine(api, spi, InstrumentID, ExchangeID) == answer


FOK = dict(OrderPriceType="2", TimeCondition="1", VolumeCondition="3")


def lots_of(exchange, legs):
    """{(instrument, trade type, open date is today): lots} of the legs' details holding lots."""
    out = {}
    for d in map(as_dict, exchange.position_details(USER)):
        if d["Volume"] and d["InstrumentID"] in legs:
            k = (d["InstrumentID"], d["TradeType"], d["OpenDate"] == exchange.trading_day)
            out[k] = out.get(k, 0) + d["Volume"]
    return out


def combination_rows(front):
    return sorted((c["ComTradeID"], c["LegID"], c["InstrumentID"], c["Direction"], c["TotalAmt"],
                   c["Margin"]) for c in answered_combine_details(front.address) if c)


@pytest.mark.parametrize("InstrumentID, legs, word_combines", [
    (DCE_SPREAD, ("m2601", "m2605"), True),
    (CZCE_SPREAD, ("SR601", "SR605"), True),
    ("SP rb2601&rb2605", ("rb2601", "rb2605"), False),
])
def test_a_spread_order_fills_on_its_legs_and_its_close_takes_plain_lots_first(
        spreads, trader, InstrumentID, legs, word_combines):
    api, spi = trader
    one, two = legs
    prices = dict(PRICES, rb2601=3500.0, rb2605=3550.0)
    if not word_combines:
        # Shanghai combines no positions: the legs are plain lots, opened and closed as such.
        spreads.load_instruments([instrument("rb2605", "SHFE"),
                                  instrument(InstrumentID, "SHFE", "3")])
        spreads.load_position_details(USER, [held("rb2601", "SHFE", "0", "31", prices),
                                             held("rb2605", "SHFE", "1", "32", prices)])
        for iid in legs:
            spreads.publish(tick(iid, last=prices[iid], bid=prices[iid] - 1,
                                 ask=prices[iid] + 1))
    p1, p2 = prices[one], prices[two]
    # Bought at leg one's ask less leg two's bid: a point short of it the order rests...
    api.ReqOrderInsert(spread_order(1, InstrumentID, price=(p1 + 1) - (p2 - 1) - 1, volume=2), 1)
    assert statuses(returns(spi, 2)) == [("a", 0), ("3", 0)]
    assert lots_of(spreads, legs) == {(one, "0", False): 3, (two, "0", False): 3}
    # ...until leg two's bid rises a point: both legs trade, each at its own quote.
    spreads.publish(tick(two, last=p2, bid=p2, ask=p2 + 1))
    assert statuses(returns(spi, 3)) == [("0", 2), ("trade", 2, p1 + 1), ("trade", 2, p2)]
    trades = [as_dict(t) for t in spreads.trades(USER)]
    kind = "4" if word_combines else "0"
    assert [(t["InstrumentID"], t["Direction"], t["OffsetFlag"], t["TradeType"]) for t in trades] \
        == [(one, "0", "0", kind), (two, "1", "0", kind)]
    assert {t["OrderSysID"] for t in trades} == {as_dict(spreads.orders(USER)[0])["OrderSysID"]}
    # An opening forms a combination of the lots it opened, each row with its lots' margin.
    assert lots_of(spreads, legs) == {(one, "0", False): 3, (two, "0", False): 3,
                                (one, kind, True): 2, (two, kind, True): 2}
    rows = combination_rows(spreads.trader_front)
    if word_combines:
        margin = {iid: 0.08 * price * 10 * 2 for iid, price in ((one, p1 + 1), (two, p2))}
        assert rows == [("1", 0, one, "0", 2, pytest.approx(margin[one])),
                        ("1", 1, two, "1", 2, pytest.approx(margin[two]))]
    else:
        assert rows == []

    # Sold at leg one's bid less leg two's ask, the close takes each leg's plain lots first, the
    # earlier ones, as a client books a combination order's close: the combination stays whole.
    api.ReqOrderInsert(spread_order(2, InstrumentID, price=(p1 - 1) - (p2 + 1), direction="1",
                                    offset="1", volume=2), 2)
    assert statuses(returns(spi, 5))[2:] == [("0", 2), ("trade", 2, p1 - 1), ("trade", 2, p2 + 1)]
    assert lots_of(spreads, legs) == {(one, "0", False): 1, (two, "0", False): 1,
                                      (one, kind, True): 2, (two, kind, True): 2}
    if word_combines:
        assert [r[4] for r in combination_rows(spreads.trader_front)] == [2, 2]

def levels(InstrumentID, asks=(), bids=()):
    """A tick whose book holds those (price, lots) levels."""
    q = dict(InstrumentID=InstrumentID, LastPrice=PRICES[InstrumentID], Volume=100,
             UpdateTime="09:30:00", PreSettlementPrice=PRICES[InstrumentID])
    for side, book in (("Ask", asks), ("Bid", bids)):
        for n, (price, lots) in enumerate(book, 1):
            q[f"{side}Price{n}"], q[f"{side}Volume{n}"] = price, lots
    return q


@pytest.mark.parametrize("kind, price, filled, last", [
    # Leg one's first ask (1 lot) at -48, then its second at -47: all three lots.
    (FAK, -47.0, [(1, 2901.0), (2, 2902.0)], "0"),
    # At -48 only the first level crosses: the rest is given up.
    (FAK, -48.0, [(1, 2901.0)], "5"),
    # All or nothing: the books cannot cover it at -48.
    (FOK, -48.0, [], "5"),
    (FOK, -47.0, [(1, 2901.0), (2, 2902.0)], "0"),
])
def test_a_spread_order_walks_its_legs_books(spreads, trader, kind, price, filled, last):
    api, spi = trader
    spreads.publish(levels("m2601", asks=[(2901.0, 1), (2902.0, 5)], bids=[(2899.0, 5)]))
    spreads.publish(levels("m2605", asks=[(2951.0, 5)], bids=[(2949.0, 5)]))
    api.ReqOrderInsert(spread_order(1, price=price, volume=3, kind=kind), 1)
    events = returns(spi, 2 + 3 * len(filled) + (last == "5"))
    orders = [s for s in statuses(events) if s[0] != "trade"]
    assert orders[-1] == (last, sum(lots for lots, _ in filled))
    trades = [(t.InstrumentID, t.Volume, t.Price) for t in spreads.trades(USER)]
    assert trades == [x for lots, p1 in filled
                      for x in (("m2601", lots, p1), ("m2605", lots, 2949.0))]


def test_a_resting_spread_close_holds_its_legs_lots(spreads, trader):
    api, spi = trader
    # Sold at 0 it rests (the legs make -52); it holds all three lots of each leg.
    api.ReqOrderInsert(spread_order(1, price=0.0, direction="1", offset="1", volume=3), 1)
    assert statuses(returns(spi, 2)) == [("a", 0), ("3", 0)]
    for ref, (iid, direction) in enumerate((("m2601", "1"), ("m2605", "0")), 2):
        api.ReqOrderInsert(order(ref, direction=direction, offset="1", price=PRICES[iid],
                                 instrument=iid, exchange="DCE"), ref)
        _, (_, info, _, _) = next_event(spi, "OnRspOrderInsert")
        assert (info["ErrorID"], info["ErrorMsg"]) == (30, "CTP:平仓量超过持仓量")
        next_event(spi, "OnErrRtnOrderInsert")
    # Cancelled, it lets them go.
    api.ReqOrderAction(td.CThostFtdcInputOrderActionField(
        BrokerID="9999", InvestorID=USER, ActionFlag="0", ExchangeID="DCE",
        OrderSysID=as_dict(spreads.orders(USER)[0])["OrderSysID"]), 4)
    assert statuses([next_event(spi, "OnRtnOrder")]) == [("5", 0)]
    api.ReqOrderInsert(order(5, direction="1", offset="1", price=2950.0, instrument="m2601",
                             exchange="DCE"), 5)
    assert statuses(returns(spi, 2)) == [("a", 0), ("3", 0)]
