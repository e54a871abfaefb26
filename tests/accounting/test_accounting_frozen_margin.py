"""Margin held back by working opening orders, and the margin the positions use."""

import math

import pytest

from accounting_helpers import acc, instrument, margin, order, quote

SPREAD = "SP x&y"


def frozen(orders, instruments=None, margins=None, **kw):
    got = acc.frozen_margin(orders, instruments or {"x": instrument(10)}, margins or {}, **kw)
    return got["result"], got["lookups"]


@pytest.mark.parametrize("orders", [
    [],
    [order(OrderStatus=s) for s in "0245"],
    [order(CombOffsetFlag=f) for f in ("1", "3", "4")],
    [order(InstrumentID="y")],
], ids=["empty", "finished", "closing", "other instrument"])
def test_nothing_working_counts_zero_without_lookups(orders):
    assert frozen(orders, InstrumentID="x") == (0.0, [])


@pytest.mark.parametrize("o, rates, expected", [
    (order(Direction="0", LimitPrice=400, VolumeTotal=3), margin(long_money=0.125), 1500.0),
    (order(Direction="1", LimitPrice=300, VolumeTotal=2), margin(short_money=0.25, short_vol=5),
     760.0),
    (order(Direction="1", LimitPrice=0, VolumeTotal=2), margin(short_money=0.25, short_vol=5),
     10.0),
    (order(OrderStatus="a", LimitPrice=400, VolumeTotal=3, VolumeTotalOriginal=3),
     margin(long_money=0.125), 1500.0),
    (order(OrderStatus="1", LimitPrice=400, VolumeTotal=1, VolumeTotalOriginal=5),
     margin(long_money=0.125), 500.0),
])
def test_future_order_at_its_price_and_side(o, rates, expected):
    vm = 5 if o["Direction"] == "1" else 10
    assert frozen([o], {"x": instrument(vm)}, {"x": rates}) == (expected, ["margin:x"])


@pytest.mark.parametrize("direction, expected", [("0", 250.0), ("1", 500.0)])
def test_nan_rate_falls_back_to_the_instruments_own_ratios(direction, expected):
    ins = {"x": instrument(10, LongMarginRatio=0.25, ShortMarginRatio=0.5)}
    rates = {"x": margin(long_money=math.nan, short_money=0.125)}  # the long test decides both
    assert frozen([order(Direction=direction, LimitPrice=100)], ins, rates)[0] == expected


def test_option_orders_premium_bought_margin_sold():
    ins = {"o": instrument(10, OptionsType=2)}
    orders = [order("o", "0", LimitPrice=12.5, VolumeTotal=2),
              order("o", "1", LimitPrice=12.5, VolumeTotal=2),
              order("o", "1", LimitPrice=20.0, VolumeTotal=1)]
    costs = {"o": dict(FixedMargin=800, MiniMargin=600)}
    got, lookups = frozen(orders, ins, trade_costs=costs)
    assert got == 2 * 125.0 + 2 * 925.0 + 1 * 1000.0
    assert lookups == ["option_cost:o@12.5"]  # once, at the first sold order's price


def test_bought_options_need_no_trade_cost():
    ins = {"o": instrument(10, OptionsType="1")}
    assert frozen([order("o", "0", LimitPrice=12.5)], ins) == (125.0, [])


SPREAD_BOOK = {"x": instrument(10), "y": instrument(20), SPREAD: instrument(1)}
SPREAD_QUOTES = {"x": quote(500, Volume=10), "y": quote(520, Volume=0, PreSettlementPrice=490)}
DETAILS = [dict(CombInstrumentID=SPREAD, MarginRateByMoney=0.0625, MarginRateByVolume=0),
           dict(CombInstrumentID=SPREAD, MarginRateByMoney=0.125, MarginRateByVolume=0),
           dict(CombInstrumentID="SP x&z", MarginRateByMoney=0.5, MarginRateByVolume=9)]


@pytest.mark.parametrize("direction", ["0", "1"])
def test_spread_at_the_larger_leg_price_with_the_largest_detail_rates(direction):
    o = order(SPREAD, direction, LimitPrice=-20, VolumeTotal=2)
    got, lookups = frozen([o], SPREAD_BOOK, quotes=SPREAD_QUOTES, comb_details=DETAILS)
    assert got == 2 * (500 * 10 * 0.125 + 0)
    assert lookups == ["quote:x", "quote:y"]


def test_spread_without_details_takes_its_first_legs_rates():
    got, lookups = frozen([order(SPREAD, VolumeTotal=1)], SPREAD_BOOK,
                          {"x": margin(long_money=0.1, long_vol=1)}, quotes=SPREAD_QUOTES,
                          comb_details=DETAILS[2:])
    assert got == 500 * 10 * 0.1 + 1
    assert "margin:x" in lookups and "margin:y" not in lookups


@pytest.mark.parametrize("quotes, price", [
    ({"x": quote(500), "y": quote(500)}, 500),
    ({"x": quote(500), "y": quote(510)}, 510),
    ({"y": quote(510)}, 510),          # a leg without a quote gives way to the other
    ({"x": quote(500)}, 500),
    ({}, 0),                           # neither: only the per-contract rate
])
def test_spread_reference_price(quotes, price):
    details = [dict(CombInstrumentID=SPREAD, MarginRateByMoney=0.1, MarginRateByVolume=2)]
    got = frozen([order(SPREAD)], SPREAD_BOOK, quotes=quotes, comb_details=details)[0]
    assert got == price * 10 * 0.1 + 2


def test_a_legs_id_leaves_the_spreads_orders_out():
    orders = [order("x", LimitPrice=100), order(SPREAD, LimitPrice=100)]
    got = frozen(orders, SPREAD_BOOK, {"x": margin(long_money=0.1)}, quotes=SPREAD_QUOTES,
                 InstrumentID="x")
    assert got == (100.0, ["margin:x"])


def test_one_rate_lookup_per_instrument():
    orders = [order(LimitPrice=100) for _ in range(3)]
    assert frozen(orders, margins={"x": margin(long_money=0.1)}) == (300.0, ["margin:x"])


@pytest.mark.parametrize("o, quotes, expected", [
    # The local record of a market order has no price: valued at the quote.
    (order(LimitPrice=None), {"x": quote(400, Volume=3)}, 400 * 10 * 0.1),
    (order(LimitPrice=None), {"x": quote(400, Volume=0, PreSettlementPrice=380)}, 380 * 10 * 0.1),
    # Its order return: any price, with a limit price of 0.
    (order(LimitPrice=0.0, OrderPriceType="1"), {"x": quote(400)}, 400 * 10 * 0.1),
    (order(LimitPrice=None), {}, 0.0),
])
def test_market_order_is_valued_at_its_quote(o, quotes, expected):
    assert frozen([o], margins={"x": margin(long_money=0.1)}, quotes=quotes)[0] == expected


def test_market_option_orders_are_valued_at_the_options_quote():
    ins = {"o": instrument(10, OptionsType="1")}
    assert frozen([order("o", LimitPrice=None)], ins, quotes={"o": quote(12.5)})[0] == 125.0


def test_orders_of_an_instrument_without_record_count_nothing():
    assert frozen([order("zz"), order("SP zz&x")])[0] == 0.0


def test_spread_without_record_of_its_own_is_valued_through_its_first_leg():
    book = {"x": instrument(10), "y": instrument(10)}
    details = [dict(CombInstrumentID=SPREAD, MarginRateByMoney=0.1, MarginRateByVolume=0)]
    got = frozen([order(SPREAD)], book, quotes=SPREAD_QUOTES, comb_details=details)[0]
    assert got == 500 * 10 * 0.1


@pytest.mark.parametrize("positions, expected", [
    ([1000.0, 2500.5, 0.0], 3500.5),
    ([], 0.0),
])
def test_margin_in_use(positions, expected):
    assert acc.pos_margin([dict(UseMargin=m) for m in positions]) == expected
