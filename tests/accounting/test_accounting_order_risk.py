"""The exchanges' order-behaviour counters of one instrument, or of one underlying's options."""

import pytest

from accounting_helpers import acc, instrument, order, trade

KEYS = ["cancel_count", "open_volume", "order_count", "self_trade_count", "order_exe", "otr",
        "repeat", "repeat_open", "repeat_close"]
ZERO = dict.fromkeys(KEYS, 0)


def risk(orders, trades=(), instruments=None, asked="x"):
    got = acc.order_risk(orders, list(trades), instruments or {"x": instrument(ExchangeID="SHFE")},
                         asked)
    assert list(got) == KEYS
    return got


def placed(OrderStatus, VolumeTraded=0, InstrumentID="x", CombOffsetFlag="0", **kw):
    return order(InstrumentID, OrderStatus=OrderStatus, VolumeTraded=VolumeTraded,
                 CombOffsetFlag=CombOffsetFlag, **kw)


def test_empty_order_book_gives_zeros_whatever_else():
    assert risk([], [trade("1", "0", "0", 1)] * 2, {}, "") == ZERO


def test_no_order_of_the_instrument_still_counts_its_self_trades():
    trades = [trade("7", "0", "0", 1, ExchangeID="SHFE"), trade("7", "1", "0", 1,
                                                                 ExchangeID="SHFE")]
    assert risk([placed("5", InstrumentID="y")], trades) == dict(ZERO, self_trade_count=1)


def test_counts_of_a_shfe_future():
    orders = [placed("0", 2, LimitPrice=1), placed("5", LimitPrice=2), placed("5", LimitPrice=3),
              placed("1", 1, LimitPrice=4)]
    got = risk(orders)
    assert got == dict(ZERO, order_count=4, cancel_count=2, order_exe=6, open_volume=3, otr=5.0)
    assert type(got["otr"]) is float


def test_finished_part_traded_order_is_a_cancel_and_a_traded_order():
    got = risk([placed("2", 3)])
    assert (got["cancel_count"], got["open_volume"], got["otr"]) == (1, 3, 1.0)  # 2 / 1 - 1


@pytest.mark.parametrize("exchange, otr", [
    ("SHFE", 5.0), ("INE", 5.0), ("CFFEX", 1), ("DCE", 3), ("CZCE", 3), ("GFEX", 3),
    ("XXX", 5.0),  # an exchange that fixes no ratio: measured as if one order had traded
])
def test_ratio_without_traded_orders(exchange, otr):
    got = risk([placed("5")] * 3, instruments={"x": instrument(ExchangeID=exchange)})
    assert got["order_exe"] == 6
    assert repr(got["otr"]) == repr(otr)


@pytest.mark.parametrize("exchange", ["CFFEX", "DCE", "CZCE", "GFEX"])
def test_ratio_once_an_order_traded(exchange):
    orders = [placed("0", 1)] + [placed("5")] * 3
    got = risk(orders, instruments={"x": instrument(ExchangeID=exchange)})
    assert (got["order_exe"], repr(got["otr"])) == (7, "6.0")


def test_future_counts_its_spreads_orders_and_only_its_own_trades():
    ins = {"x": instrument(ExchangeID="DCE"), "x2": instrument(ExchangeID="DCE"),
           "x-C-100": instrument(OptionsType="1", UnderlyingInstrID="x")}
    orders = [placed("3"), placed("3", InstrumentID="SP x&y"),
              placed("3", InstrumentID="x-C-100"), placed("3", InstrumentID="x2")]
    trades = [trade("7", "0", "0", 1), trade("7", "1", "0", 1, InstrumentID="SP x&y")]
    got = risk(orders, trades, ins)
    assert (got["order_count"], got["self_trade_count"]) == (2, 0)


SELECTION_BOOK = ["x", "y", "SP x&y", "SP x&z", "SP y&z", "xx", "SPC x&y"]


@pytest.mark.parametrize("asked, counted", [
    ("x", ["x", "SP x&y", "SP x&z", "SPC x&y"]),  # the id and the spreads naming it as a leg
    ("SP x&y", ["SP x&y"]),                        # a spread: itself only, not its legs
    ("SP y&z", ["SP y&z"]),
    ("z", ["SP x&z", "SP y&z"]),
])
def test_which_orders_count(asked, counted):
    ins = {i: instrument(ExchangeID="DCE") for i in SELECTION_BOOK + ["z"]}
    orders = [placed("3", InstrumentID=i, LimitPrice=n) for n, i in enumerate(SELECTION_BOOK)]
    assert risk(orders, instruments=ins, asked=asked)["order_count"] == len(counted)
    # Each counted order is one of those named: taking one away takes one off the count.
    for i in counted:
        rest = [o for o in orders if o["InstrumentID"] != i]
        assert risk(rest, instruments=ins, asked=asked)["order_count"] == len(counted) - 1


def test_option_counts_every_instrument_on_its_underlying():
    ins = {"U-C-1": instrument(OptionsType="1", UnderlyingInstrID="U"),
           "U-P-2": instrument(OptionsType=2, UnderlyingInstrID="U"),
           "V-C-1": instrument(OptionsType="1", UnderlyingInstrID="V"),
           "U": instrument(UnderlyingInstrID="u")}
    orders = [placed("3", InstrumentID=i) for i in ("U-C-1", "U-P-2", "V-C-1", "U", "unknown")]
    trades = [trade("7", "0", "0", 1, InstrumentID="U-C-1"),
              trade("7", "1", "0", 1, InstrumentID="U-P-2"),
              trade("7", "1", "0", 1, InstrumentID="V-C-1")]
    got = risk(orders, trades, ins, "U-C-1")
    assert (got["order_count"], got["self_trade_count"]) == (2, 1)


@pytest.mark.parametrize("ids, expected", [
    (["12345", "12345", "12346"], 1),
    (["12345"] * 3, 2),
    (["12345", " 12345"], 0),  # compared as text off CZCE
])
def test_repeated_trade_numbers_off_czce(ids, expected):
    trades = [trade(i, "0", "0", 1, ExchangeID="SHFE", OrderSysID=str(n))
              for n, i in enumerate(ids)]
    assert risk([placed("3")], trades)["self_trade_count"] == expected


@pytest.mark.parametrize("sequence, expected", [
    ([(100, "0"), (101, "1")], 1),
    ([(100, "0"), (101, "0")], 0),
    ([(100, "0"), (102, "1")], 0),
    ([(101, "1"), (100, "0")], 1),
    ([(100, "0"), (101, "1"), (102, "0")], 2),
    ([(100, "0"), (200, "1"), (101, "1")], 0),
    ([(" 100 ", "0"), ("101", "1")], 1),
    ([(100, "0"), ("1a", "1"), (101, "1")], 0),  # a number that does not read pairs with nothing
])
def test_neighbouring_czce_trade_numbers(sequence, expected):
    ins = {"x": instrument(ExchangeID="CZCE")}
    trades = [trade(str(i), d, "0", 1, ExchangeID="CZCE") for i, d in sequence]
    assert risk([placed("3")], trades, ins)["self_trade_count"] == expected


def test_other_exchanges_trades_do_not_break_czce_neighbours():
    ins = {"x": instrument(ExchangeID="CZCE")}
    trades = [trade("100", "0", "0", 1, ExchangeID="CZCE"), trade("555", "0", "0", 1),
              trade("101", "1", "0", 1, ExchangeID="CZCE")]
    assert risk([placed("3")], trades, ins)["self_trade_count"] == 1


@pytest.mark.parametrize("orders, repeat_open, repeat_close", [
    ([("0", "0", 3500.0), ("0", "0", 3500.0), ("0", "0", 3501.0)], 1, 0),
    ([("0", "0", 3500.0)] * 3, 2, 0),
    ([("0", "0", 3500.0), ("0", "1", 3500.0)], 0, 0),
    ([("1", "1", 3500.0), ("1", "1", 3500.0), ("1", "3", 3500.0)], 0, 1),
    ([("0", "0", None), ("0", "0", None)], 1, 0),  # two market orders alike
    ([("0", "0", 0.0), ("0", "0", -0.0)], 1, 0),
])
def test_repeats(orders, repeat_open, repeat_close):
    book = [placed("5", Direction=d, CombOffsetFlag=f, LimitPrice=p, VolumeTotalOriginal=1)
            for d, f, p in orders]
    got = risk(book)
    assert (got["repeat_open"], got["repeat_close"], got["repeat"]) == \
        (repeat_open, repeat_close, repeat_open + repeat_close)
