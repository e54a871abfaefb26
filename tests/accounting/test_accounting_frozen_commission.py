"""Commission the working orders would cost if each traded in full at its price."""

import pytest

from accounting_helpers import acc, comm, instrument, order, quote


def frozen(orders, instruments=None, futures=None, options=None, **kw):
    got = acc.frozen_commission(orders, instruments or {"x": instrument(10)}, futures or {},
                                options or {}, **kw)
    return got["result"], got["lookups"]


@pytest.mark.parametrize("orders", [[], [order(OrderStatus=s) for s in "0245"]],
                         ids=["empty", "finished"])
def test_nothing_alive_counts_zero_without_lookups(orders):
    assert frozen(orders) == (0.0, [])


@pytest.mark.parametrize("exchange", ["SHFE", "DCE"])
def test_opening_order_on_any_exchange(exchange):
    o = order(LimitPrice=4000, VolumeTotal=3, ExchangeID=exchange)
    assert frozen([o], futures={"x": comm(open_money=0.0001)}) == (12.0, ["futures:x"])


@pytest.mark.parametrize("exchange", ["SHFE", "INE"])
@pytest.mark.parametrize("flag, per_contract", [("3", 0), ("1", 3), ("2", 3), ("4", 3)])
def test_shfe_and_ine_closes_by_flag(exchange, flag, per_contract):
    o = order(Direction="1", CombOffsetFlag=flag, LimitPrice=5000, ExchangeID=exchange)
    got = frozen([o], futures={"x": comm(close_vol=3, today_vol=0)})[0]
    assert got == per_contract


@pytest.mark.parametrize("flag", ["1", "3", "4"])
def test_other_exchanges_close_at_the_larger_rates_chosen_apart(flag):
    o = order(Direction="1", CombOffsetFlag=flag, LimitPrice=5000, VolumeTotal=2)
    rates = {"x": comm(close_money=0.0001, today_money=0, close_vol=0, today_vol=2)}
    assert frozen([o], futures=rates)[0] == 2 * (5000 * 10 * 0.0001 + 2)


def test_volume_still_working_counts():
    o = order(OrderStatus="1", VolumeTotal=2, VolumeTotalOriginal=5, LimitPrice=0)
    assert frozen([o], futures={"x": comm(open_vol=1)})[0] == 2.0


@pytest.mark.parametrize("OptionsType", ["2", 2])
def test_options_take_the_option_rates(OptionsType):
    ins = {"o": instrument(10, OptionsType=OptionsType)}
    got = frozen([order("o", LimitPrice=0)], ins, options={"o": comm(open_vol=1.5)})
    assert got == (1.5, ["options:o"])


@pytest.mark.parametrize("price", [50, -50])
def test_spread_takes_its_first_legs_rates_and_its_own_multiplier(price):
    # A spread's price is a difference of its legs' and may be below 0: the by-money part counts
    # its size, a commission is never negative.
    ins = {"SP x&y": instrument(2), "x": instrument(10), "y": instrument(10)}
    got = frozen([order("SP x&y", LimitPrice=price)], ins, futures={"x": comm(open_money=0.01)})
    assert got == (50 * 2 * 0.01, ["futures:x"])


@pytest.mark.parametrize("InstrumentID, expected", [("", 1 + 20), ("x", 1), ("y", 20)])
def test_instrument_argument_selects(InstrumentID, expected):
    ins = {"x": instrument(10), "y": instrument(10), "SP x&y": instrument(10)}
    orders = [order("x", LimitPrice=0), order("y", LimitPrice=0, VolumeTotal=2),
              order("x", LimitPrice=0, OrderStatus="0")]
    rates = {"x": comm(open_vol=1), "y": comm(open_vol=10)}
    assert frozen(orders, ins, rates, InstrumentID=InstrumentID)[0] == expected


def test_one_rate_lookup_per_instrument():
    orders = [order(LimitPrice=0) for _ in range(3)]
    assert frozen(orders, futures={"x": comm(open_vol=1)}) == (3.0, ["futures:x"])


def test_market_order_is_valued_at_its_quote():
    got = frozen([order(LimitPrice=None)], futures={"x": comm(open_money=0.001)},
                 quotes={"x": quote(400, Volume=5)})
    assert got == (400 * 10 * 0.001, ["futures:x", "quote:x"])
