"""Spreads at the paper exchange: an order on a spread is taken at its own price, 0 and below
included, checked on its legs and never filled; each exchange combines positions under its own
strategy words."""

import math

import pytest

import velmora.libs.thosttraderapi as td

from paper_helpers import FAK, USER, as_dict, next_event, no_event, order, returns, statuses, tick

DCE_SPREAD, CZCE_SPREAD = "SP m2601&m2605", "SPD SR601&SR605"
PRICES = {"m2601": 2900.0, "m2605": 2950.0, "SR601": 5000.0, "SR605": 5100.0}


def instrument(InstrumentID, ExchangeID, ProductClass="1"):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, ProductID=InstrumentID[:2],
                ProductClass=ProductClass, VolumeMultiple=10, PriceTick=1.0,
                LongMarginRatio=0.08, ShortMarginRatio=0.08)


def held(InstrumentID, ExchangeID, Direction, TradeID):
    return dict(InstrumentID=InstrumentID, ExchangeID=ExchangeID, Direction=Direction,
                OpenDate="20261211", TradeID=TradeID, Volume=3, OpenPrice=PRICES[InstrumentID],
                TradeType="0", HedgeFlag="1", LastSettlementPrice=PRICES[InstrumentID])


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
    exchange = "CZCE" if InstrumentID.split(" ")[-1].startswith("SR") else "DCE"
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
