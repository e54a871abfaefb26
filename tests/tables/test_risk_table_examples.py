"""The frozen close volumes and the order-risk counters from the order and trade tables, on
small books worked by hand; the order-to-trade ratio of an untraded instrument is fixed for
every exchange, and CFFEX's bond futures are told by their product."""

import pytest

from money_books import books, instrument, order, trade

INS = [instrument("rb2601", "SHFE", 10)]


def frozen(orders, InstrumentID):
    return books(INS, orders).table("frozen_pos", InstrumentID)["result"]


def volumes(short_today=0, long_today=0, short_his=0, long_his=0):
    return dict(short_frozen_today=short_today, long_frozen_today=long_today,
                short_frozen_his=short_his, long_frozen_his=long_his)


def closes(iid, ex, rows, status="3", first=1):
    """rows: (direction, flag, lots left); the orders numbered from first."""
    return [order(n, iid, ex, d, flag, 100.0, v, 0, status)
            for n, (d, flag, v) in enumerate(rows, first)]


SHFE_ROWS = [("1", "3", 2), ("1", "1", 3), ("1", "4", 4), ("0", "3", 1)]


@pytest.mark.parametrize("orders, asked, want", [
    (closes("rb2601", "SHFE", SHFE_ROWS), "rb2601", volumes(1, 2, 0, 7)),
    (closes("sc2602", "INE", SHFE_ROWS), "sc2602", volumes(1, 2, 0, 7)),
    (closes("m2601", "DCE", [("1", "1", 2), ("1", "3", 1), ("0", "4", 5)]), "m2601",
     volumes(5, 3)),
    # An instrument with an order on SHFE counts only its SHFE orders.
    (closes("rb2601", "SHFE", [("1", "3", 2)]) +
     [order(9, "rb2601", "DCE", "1", "1", 1.0, 4)], "rb2601", volumes(0, 2)),
    # Opens, force closes, a flag of two characters and a direction of neither side: nowhere.
    (closes("m2601", "DCE", [("1", "0", 2), ("1", "2", 2), ("0", "5", 1), ("0", "6", 1),
                             ("1", "11", 1), ("2", "1", 1)]), "m2601", volumes()),
    # Status "a" counts; finished orders do not.
    (closes("m2601", "DCE", [("1", "1", 2)], "a") + closes("m2601", "DCE", [("1", "1", 3)], "5", 2)
     + closes("m2601", "DCE", [("1", "1", 3)], "2", 3), "m2601", volumes(0, 2)),
    # A spread's orders count for the spread's own id only.
    (closes("SP m2601&m2605", "DCE", [("1", "1", 2)]), "m2601", volumes()),
    (closes("SP m2601&m2605", "DCE", [("1", "1", 2)]), "SP m2601&m2605", volumes(0, 2)),
    (closes("m2601", "DCE", [("1", "1", 2)]), "", volumes()),
])
def test_frozen_close_volumes(orders, asked, want):
    got = frozen(orders, asked)
    assert got == want and list(got) == list(want)


def test_a_partly_traded_close_holds_its_lots_left():
    o = order(1, "rb2601", "SHFE", "1", "1", 1.0, 5, 2, "1")
    assert frozen([o], "rb2601") == volumes(long_his=3)


# ---- order risk

def risk(orders, trades=(), asked="rb2601"):
    return books(INS, orders, trades).table("order_risk", asked)["result"]


def test_the_counters_of_one_instrument():
    orders = [order(1, "rb2601", "SHFE", "0", "0", 100.0, 2, 2, "0"),   # traded in full
              order(2, "rb2601", "SHFE", "0", "0", 100.0, 2, 0, "5"),   # cancelled, a repeat
              order(3, "rb2601", "SHFE", "1", "1", 101.0, 3, 1, "4"),   # ended with lots left
              order(4, "rb2601", "SHFE", "0", "0", 100.0, 2, 1, "2"),   # not queueing: no cancel
              order(5, "rb2601", "SHFE", "1", "0", 99.0, 1, 0, "a"),
              order(6, "m2601", "DCE", "0", "0", 100.0, 2, 0, "5")]
    got = risk(orders)
    assert got == dict(cancel_count=2, open_volume=3, order_count=5, self_trade_count=0,
                       order_exe=7, otr=7 / 3 - 1, repeat=2)
    assert list(got) == ["cancel_count", "open_volume", "order_count", "self_trade_count",
                         "order_exe", "otr", "repeat"]


@pytest.mark.parametrize("statuses, want", [
    # three orders, one ended with lots left, one traded
    ([("5", 0), ("0", 1), ("3", 0)], dict(order_exe=4, otr=3.0)),
    ([("0", 1), ("0", 1)], dict(order_exe=2, otr=0.0)),
])
def test_the_measured_ratio(statuses, want):
    orders = [order(n, "rb2601", "SHFE", "0", "0", 100.0 + n, 1, traded, status)
              for n, (status, traded) in enumerate(statuses, 1)]
    got = risk(orders)
    assert {k: got[k] for k in want} == want and type(got["otr"]) is float


@pytest.mark.parametrize("InstrumentID, ExchangeID, otr", [
    ("rb2601", "SHFE", 1), ("sc2602", "INE", 1),
    # CFFEX: its bond futures by their product, its other products 3
    ("T2509", "CFFEX", 1), ("TF2509", "CFFEX", 1), ("TS2509", "CFFEX", 1), ("TL2509", "CFFEX", 1),
    ("IF2509", "CFFEX", 3), ("IO2509-C-4000", "CFFEX", 3),
    # an id holding a T elsewhere is no bond future
    ("TA509", "CZCE", 3), ("SR509", "CZCE", 3), ("m2601", "DCE", 3), ("si2601", "GFEX", 3),
    # an exchange none of these fixes no ratio of its own: as on SHFE
    ("X2601", "OTHER", 1), ("X2601", "", 1),
])
def test_an_untraded_instrument_has_a_fixed_ratio(InstrumentID, ExchangeID, otr):
    orders = [order(1, InstrumentID, ExchangeID, "0", "0", 100.0, 1, 0, "5")]
    got = risk(orders, asked=InstrumentID)
    assert got["otr"] == otr and type(got["otr"]) is int
    assert got["order_exe"] == 2


def test_an_instrument_without_orders_still_counts_its_self_trades():
    trades = [trade("  5", "rb2601", "SHFE", "0", "0", 1, 1.0, "09:00:00"),
              trade("  5", "rb2601", "SHFE", "1", "0", 1, 1.0, "09:00:00", "9001")]
    orders = [order(1, "m2601", "DCE", "0", "0", 100.0, 1)]
    assert risk(orders, trades) == dict(cancel_count=0, open_volume=0, order_count=0,
                                        self_trade_count=1, order_exe=0, otr=0, repeat=0)
    # without orders at all, nothing is counted
    assert risk([], trades)["self_trade_count"] == 0


def traded(rows, ex="SHFE", iid="rb2601"):
    """rows: (TradeID, direction)."""
    return [trade(tid, iid, ex, d, "0", 1, 1.0, "09:00:00", f"9{n}")
            for n, (tid, d) in enumerate(rows)]


@pytest.mark.parametrize("rows, ex, want", [
    ([("12345", "0"), ("12345", "1"), ("12346", "0")], "SHFE", 1),
    ([("12345", "0"), ("12345", "1"), ("12345", "0")], "SHFE", 2),
    ([("12345", "0"), (" 12345", "1")], "SHFE", 0),  # blanks make another id
    ([(" 100", "0"), ("101", "1")], "CZCE", 1),
    ([("100", "0"), ("101", "0")], "CZCE", 0),
    ([("100", "0"), ("102", "1")], "CZCE", 0),
    ([("100", "0"), ("101", "1"), ("102", "0")], "CZCE", 2),
    ([("102", "0"), ("100", "0"), ("101", "1")], "CZCE", 2),  # any table order
    ([("101", "1"), ("100", "0")], "CZCE", 1),
    ([("100", "0"), ("x", "1"), ("101", "1")], "CZCE", 1),  # a number that does not read
])
def test_self_trades(rows, ex, want):
    iid = "SR601" if ex == "CZCE" else "rb2601"
    orders = [order(1, iid, ex, "0", "0", 100.0, 1)]
    assert risk(orders, traded(rows, ex, iid), asked=iid)["self_trade_count"] == want


@pytest.mark.parametrize("prices, want", [([100.0] * 3, 2), ([100.0, 101.0, 102.0], 0)])
def test_repeats(prices, want):
    orders = [order(n, "rb2601", "SHFE", "0", "0", p, 2, 0, "5" if n == 1 else "3")
              for n, p in enumerate(prices, 1)]
    assert risk(orders)["repeat"] == want
