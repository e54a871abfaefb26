"""The table forms of the fee, frozen-amount and order-risk operations on small books worked by
hand: the rules of each, what an empty or not yet built table gives, which rates are asked, and
the faults the table forms keep clear of (a self-trade on one position side, a column
expression as a query price, an id merely holding a "T")."""

import math

import pytest

from money_books import books, instrument, order, trade

RB = instrument("rb2601", "SHFE", 10)
SC = instrument("sc2602", "INE", 10)
M = instrument("m2601", "DCE", 5)
OPT = instrument("m2601-C-3000", "DCE", 10, OptionsType="1")


def table(b, name, *args):
    return b.table(name, *args)


@pytest.mark.parametrize("name, args, zero", [
    ("trade_commission", ("", ""), 0.0), ("frozen_commission", ("",), 0.0),
    ("frozen_margin", ("",), 0.0),
    ("frozen_pos", ("rb2601",), dict(short_frozen_today=0, long_frozen_today=0,
                                     short_frozen_his=0, long_frozen_his=0)),
    ("order_risk", ("rb2601",), dict(cancel_count=0, open_volume=0, order_count=0,
                                     self_trade_count=0, order_exe=0, otr=0, repeat=0)),
])
@pytest.mark.parametrize("built", [False, True])
def test_tables_without_rows_give_the_neutral_result_and_ask_no_rate(name, args, zero, built):
    # Not built: the session before its first rebuild, a table without columns. Built from
    # empty books: columns, no rows. The frozen margin reads the order book, which is empty.
    b = books([RB], tables_built=built)
    got = table(b, name, *args)
    assert got["result"] == zero and type(got["result"]) is type(zero)
    assert got["lookups"] == []
    if isinstance(zero, dict):
        assert list(got["result"]) == list(zero)


# ---- trade commission

SHFE_OPEN = trade("1", "rb2601", "SHFE", "0", "0", 3, 4000.0, "09:00:00")
INE_CLOSE = trade("2", "sc2602", "INE", "1", "3", 2, 3500.0, "09:10:00")


@pytest.mark.parametrize("flag, want", [("3", 3.5), ("1", 7.0), ("4", 7.0)])
def test_shfe_and_ine_price_by_the_flag(flag, want):
    close = dict(INE_CLOSE, OffsetFlag=flag)
    b = books([RB, SC], trades=[SHFE_OPEN, close],
              commission={"rb2601": dict(OpenRatioByMoney=0.0002, OpenRatioByVolume=1.5),
                          "sc2602": dict(CloseTodayRatioByMoney=0.00005,
                                         CloseRatioByMoney=0.0001)})
    assert table(b, "trade_commission", "rb2601", "")["result"] == 28.5
    got = table(b, "trade_commission", "sc2602", "")
    assert got == dict(result=want, lookups=["commission:sc2602"])
    assert table(b, "trade_commission", "", "")["result"] == 28.5 + want


def test_closes_elsewhere_are_split_over_the_instruments_whole_history():
    # DCE: buy open 2, sell close 3 (2 today's at 6.0, 1 earlier at 3.0), open 1 more
    trades = [trade(" 11", "m2601", "DCE", "0", "0", 2, 3000.0, "09:00:00"),
              trade(" 12", "m2601", "DCE", "1", "1", 3, 3010.0, "09:05:00"),
              trade(" 13", "m2601", "DCE", "0", "0", 1, 3000.0, "09:06:00")]
    rates = dict(commission={"m2601": dict(OpenRatioByVolume=1.0, CloseRatioByVolume=3.0,
                                           CloseTodayRatioByVolume=6.0)})
    b = books([M], trades=trades, **rates)
    assert table(b, "trade_commission", "", "")["result"] == 3.0 + 15.0
    # The close alone is still weighed against the open before it; an open alone is no split.
    assert table(b, "trade_commission", "", " 12")["result"] == 15.0
    assert table(b, "trade_commission", "m2601", " 11")["result"] == 2.0
    assert table(b, "trade_commission", "", "12")["result"] == 0.0  # blanks count
    # Without cached rates every amount is 0, and nothing is asked twice.
    got = table(books([M], trades=trades), "trade_commission", "", "")
    assert got == dict(result=0.0, lookups=["commission:m2601"])


@pytest.mark.parametrize("OptionsType, lookup", [
    ("1", "option_commission"), ("2", "option_commission"), ("0", "commission"),
    ("", "commission")])
def test_options_take_the_option_rates(OptionsType, lookup):
    b = books([dict(OPT, OptionsType=OptionsType)],
              trades=[trade("1", OPT["InstrumentID"], "DCE", "0", "0", 2, 40.0, "09:00:00")])
    assert table(b, "trade_commission", "", "")["lookups"] == [f"{lookup}:m2601-C-3000"]


def test_an_instrument_without_record_is_charged_nothing():
    b = books([RB], trades=[SHFE_OPEN, trade("5", "xx01", "DCE", "0", "0", 1, 1.0, "09:00:00")],
              commission={"rb2601": dict(OpenRatioByVolume=1.0)})
    assert table(b, "trade_commission", "", "") == dict(result=3.0, lookups=["commission:rb2601"])


def test_a_trade_number_on_two_instruments_prices_both():
    b = books([RB, M], trades=[SHFE_OPEN, trade("1", "m2601", "DCE", "0", "0", 1, 1.0, "09:01:00")],
              commission={"rb2601": dict(OpenRatioByVolume=1.0),
                          "m2601": dict(OpenRatioByVolume=0.5)})
    assert table(b, "trade_commission", "", "1")["result"] == 3.5


@pytest.mark.parametrize("closing_side, other", [("1", "0"), ("0", "1")])
def test_a_self_trade_on_one_side_is_priced_once(closing_side, other):
    # The account buys from and sells to itself: one fill number, an open and a close of the
    # same position side (buy open + sell close: the long side; sell open + buy close: the
    # short side), after 1 lot of that side opened earlier in the day.
    trades = [trade("  7", "m2601", "DCE", other, "0", 1, 3000.0, "09:00:00"),
              trade("  8", "m2601", "DCE", other, "0", 2, 3000.0, "09:30:00", "9001"),
              trade("  8", "m2601", "DCE", closing_side, "1", 2, 3000.0, "09:30:00", "9002")]
    rates = dict(commission={"m2601": dict(OpenRatioByVolume=1.0, CloseRatioByVolume=3.0,
                                           CloseTodayRatioByVolume=6.0)})
    b = books([M], trades=trades, **rates)
    # the open 2 x 1.0; the close, after 3 lots opened: 2 today's lots x 6.0
    for args in [("", "  8"), ("m2601", "  8")]:
        assert table(b, "trade_commission", *args)["result"] == 14.0
        assert b.dictionary("trade_commission", *args)["result"] == 14.0
    assert table(b, "trade_commission", "", "")["result"] == 1.0 + 14.0


def test_not_rounded():
    b = books([RB], trades=[trade("1", "rb2601", "SHFE", "0", "0", 1, 3333.0, "09:00:00")],
              commission={"rb2601": dict(OpenRatioByMoney=0.000023)})
    assert table(b, "trade_commission", "", "")["result"] == 3333.0 * 10 * 0.000023
    assert b.dictionary("trade_commission", "", "")["result"] == 0.77


# ---- frozen margin

def future_orders(**kw):
    return [order(1, "m2601", "DCE", "0", "0", 400.0, 2, **kw),
            order(2, "m2601", "DCE", "1", "0", 600.0, 1, **kw)]


@pytest.mark.parametrize("rates, want", [
    (dict(LongMarginRatioByMoney=0.125, ShortMarginRatioByMoney=0.25), 2500.0),
    (dict(LongMarginRatioByMoney=0.125, ShortMarginRatioByMoney=0.25,
          LongMarginRatioByVolume=100.0), 2700.0),
    # A NaN long by-money rate: the instrument's own ratios (0.1 and 0.11) for both sides.
    (dict(LongMarginRatioByMoney=math.nan, ShortMarginRatioByMoney=0.25),
     2 * 400.0 * 10 * 0.1 + 600.0 * 10 * 0.11),
    (None, 0.0),
])
def test_futures_margin_of_the_working_opening_orders(rates, want):
    ins = dict(M, VolumeMultiple=10)
    others = [order(3, "m2601", "DCE", "1", "1", 600.0, 5),  # a close
              order(4, "m2601", "DCE", "0", "0", 600.0, 5, 5, "0"),  # filled
              order(5, "m2601", "DCE", "0", "0", 600.0, 5, 2, "5")]  # cancelled
    b = books([ins], future_orders() + others, margin={"m2601": rates} if rates else {})
    got = table(b, "frozen_margin", "m2601")
    assert got == dict(result=pytest.approx(want), lookups=["margin:m2601"])
    assert table(b, "frozen_margin", "rb2601") == dict(result=0.0, lookups=[])


def test_a_partly_traded_order_holds_only_its_lots_left():
    b = books([dict(M, VolumeMultiple=10)], [order(1, "m2601", "DCE", "0", "0", 400.0, 5, 3, "1")],
              margin={"m2601": dict(LongMarginRatioByMoney=0.125)})
    assert table(b, "frozen_margin", "")["result"] == 2 * 400.0 * 10 * 0.125


@pytest.mark.parametrize("orders, cost, want, asked", [
    # bought 3 at 120: the premium
    ([("0", 120.0, 3)], dict(FixedMargin=5000.0, MiniMargin=3000.0), 3600.0, []),
    # sold 2 at 50: max(500 + 5000, 3000) each; the cost asked at the sold order's price
    ([("1", 50.0, 2)], dict(FixedMargin=5000.0, MiniMargin=3000.0), 11000.0, ["@50.0"]),
    ([("1", 20.0, 1)], dict(FixedMargin=2000.0, MiniMargin=3000.0), 3000.0, ["@20.0"]),
    ([("0", 120.0, 3), ("1", 60.0, 1), ("1", 50.0, 2)],
     dict(FixedMargin=5000.0, MiniMargin=3000.0), 3600.0 + 5600.0 + 11000.0, ["@60.0"]),
    # a price of 0: the larger of FixedMargin and MiniMargin
    ([("1", 0.0, 1)], dict(FixedMargin=2000.0, MiniMargin=3000.0), 3000.0, ["@0.0"]),
    # no trade cost cached: each sold lot holds its premium
    ([("1", 50.0, 2)], None, 1000.0, ["@50.0"]),
])
def test_option_margin(orders, cost, want, asked):
    b = books([OPT], [order(n, OPT["InstrumentID"], "DCE", d, "0", p, v)
                      for n, (d, p, v) in enumerate(orders, 1)],
              trade_costs={OPT["InstrumentID"]: cost} if cost else {})
    got = table(b, "frozen_margin", "")
    assert got == dict(result=want, lookups=[f"trade_cost:m2601-C-3000{a}" for a in asked])
    assert b.dictionary("frozen_margin", "") == got


def test_an_order_without_a_price_of_its_own():
    # A market order's local record holds no price: no margin of a future or a bought option;
    # a sold option holds MiniMargin, and its trade cost is asked at a price that is a number.
    ins = [dict(M, VolumeMultiple=10), OPT]
    orders = [order(1, "m2601", "DCE", "0", "0", math.nan, 2),
              order(2, OPT["InstrumentID"], "DCE", "0", "0", math.nan, 1),
              order(3, OPT["InstrumentID"], "DCE", "1", "0", math.nan, 2)]
    b = books(ins, orders, margin={"m2601": dict(LongMarginRatioByMoney=0.1)},
              trade_costs={OPT["InstrumentID"]: dict(FixedMargin=100.0, MiniMargin=300.0)})
    assert table(b, "frozen_margin", "") == dict(
        result=600.0, lookups=["margin:m2601", "trade_cost:m2601-C-3000@0.0"])


# ---- frozen commission

DCE_CLOSE = dict(CloseRatioByMoney=0.00025, CloseTodayRatioByMoney=0.0001,
                 CloseTodayRatioByVolume=2.5)


@pytest.mark.parametrize("orders, want", [
    ([order(1, "rb2601", "SHFE", "0", "0", 500.0, 3)], 3.0),
    # the by-money rate from the close rates, the by-volume rate from the close-today rates
    ([order(2, "m2601", "DCE", "1", "1", 800.0, 2)], 7.0),
    ([order(2, "m2601", "DCE", "1", "3", 800.0, 2)], 7.0),
    ([order(1, "rb2601", "SHFE", "0", "0", 500.0, 3),
      order(2, "m2601", "DCE", "1", "1", 800.0, 2)], 10.0),
    # SHFE: the close-today rates for "3", the close rates for any other close
    ([order(3, "rb2601", "SHFE", "1", "3", 500.0, 2)], 2 * 500.0 * 10 * 0.0003),
    ([order(3, "rb2601", "SHFE", "1", "4", 500.0, 2)], 2 * 500.0 * 10 * 0.0001),
    # finished orders, and one without a price of its own, cost nothing; a price of 0 costs the
    # by-volume part only
    ([order(4, "m2601", "DCE", "1", "1", 800.0, 2, 2, "0"),
      order(5, "m2601", "DCE", "1", "1", 800.0, 2, 0, "5")], 0.0),
    ([order(6, "m2601", "DCE", "1", "1", math.nan, 2)], 0.0),
    ([order(7, "m2601", "DCE", "1", "1", 0.0, 2)], 5.0),
])
def test_frozen_commission(orders, want):
    b = books([RB, M], orders,
              commission={"rb2601": dict(OpenRatioByMoney=0.0002, CloseRatioByMoney=0.0001,
                                         CloseTodayRatioByMoney=0.0003),
                          "m2601": DCE_CLOSE})
    assert table(b, "frozen_commission", "")["result"] == pytest.approx(want)


def test_equal_close_rates_off_shfe_give_the_close_today_rate_and_options_their_own():
    b = books([M, dict(OPT, OptionsType="2")],
              [order(1, "m2601", "DCE", "1", "1", 800.0, 2),
               order(2, OPT["InstrumentID"], "DCE", "0", "0", 40.0, 1)],
              commission={"m2601": dict(CloseRatioByVolume=2.0, CloseTodayRatioByVolume=2.0)},
              option_commission={OPT["InstrumentID"]: dict(OpenRatioByVolume=1.5)})
    assert table(b, "frozen_commission", "") == dict(
        result=5.5, lookups=["commission:m2601", "option_commission:m2601-C-3000"])
    assert table(b, "frozen_commission", "xx01") == dict(result=0.0, lookups=[])
