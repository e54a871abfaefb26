"""Trade lookups and the links between orders and trades: by instrument, the order of a trade,
the trades of an order once they are all booked, and an order's fill kept while they are not."""

import pytest

from lookups_helpers import assert_copies_leave_book, books, order, trade

TRADES = [
    trade("   1", "   100", 2, 100.0),
    trade("   2", "   100", 3, 101.0),
    trade("   3", "   200", 1, 99.0, ins="cu2603"),
    trade("   4", "   100", 1, 98.0, exchange="INE", ins="sc2602"),  # same sys id, other exchange
]


def tids(result):
    return [t["trade_id"] for t in result]


@pytest.mark.parametrize("instrument, want", [
    ("", [t["trade_id"] for t in TRADES]),
    (None, [t["trade_id"] for t in TRADES]),
    ("rb2601", ["SHFE_   100_   1", "SHFE_   100_   2"]),
    ("rb260", []),
    ("nothing", []),
])
def test_get_symbol_trade(instrument, want):
    b = books(trades=TRADES)
    result = b.get_symbol_trade(instrument)
    assert tids(result) == want
    assert result == [b.trades()[t] for t in want]
    assert_copies_leave_book(b, result)
    assert books().get_symbol_trade(instrument) == []


def test_get_order_of_trade_takes_the_first_order_of_the_exchange_order_id():
    b = books([order("a", sys_id="   100", exchange="INE"), order("b", sys_id="   100"),
               order("c", sys_id="   100")], TRADES)
    assert b.get_order_of_trade("SHFE_   100_   1") == b.orders()["b"]
    assert b.get_order_of_trade("INE_   100_   4") == b.orders()["a"]
    assert b.get_order_of_trade("SHFE_   200_   3") == {}  # its order is not booked
    assert b.get_order_of_trade("SHFE_   100_   9") == {}  # nor is the trade
    assert b.get_order_of_trade(None) == {} and b.get_order_of_trade(1) == {}
    assert books(trades=TRADES).get_order_of_trade("SHFE_   100_   1") == {}
    found = b.get_order_of_trade("SHFE_   100_   1")
    found["VolumeTraded"] = 99
    assert b.orders()["b"]["VolumeTraded"] == 0
    assert b.get_order_of_trade("SHFE_   100_   1") is not b.get_order_of_trade("SHFE_   100_   1")


SPREAD = "SP a2601&a2605"


@pytest.mark.parametrize("ins, traded, volumes, complete", [
    ("rb2601", 5, [2], False),          # partly booked
    ("rb2601", 5, [2, 3], True),
    ("rb2601", 5, [2, 3, 1], False),    # over-filled
    ("rb2601", 0, [], False),
    (SPREAD, 2, [2], False),            # one leg booked
    (SPREAD, 2, [2, 2], True),          # a spread fills twice its volume, once per leg
    (SPREAD, 2, [2, 2, 1], False),
])
def test_get_trade_of_order_once_all_trades_are_booked(ins, traded, volumes, complete):
    legs = ["a2601", "a2605", "a2601"] if ins == SPREAD else [ins] * 3
    trades = [trade(f"{n}", "   100", v, ins=legs[n], exchange="DCE")
              for n, v in enumerate(volumes)]
    other = trade("9", "   101", 1, exchange="DCE")
    b = books([order("o", ins, exchange="DCE", sys_id="   100", traded=traded)],
              [trades[0], other, *trades[1:]] if trades else [other])
    result = b.get_trade_of_order("o")
    assert tids(result) == ([t["trade_id"] for t in trades] if complete else [])
    assert_copies_leave_book(b, result)


def test_get_trade_of_order_finds_nothing_for_unknown_or_unnumbered_orders():
    b = books([order("o", sys_id="   100", traded=5), order("local", status="a")],
              [trade("1", "   100", 5), trade("2", "", 0)])
    assert b.get_trade_of_order("nope") == []
    assert b.get_trade_of_order("local") == []  # a blank OrderSysID pairs with nothing
    assert b.get_trade_of_order(5) == []
    assert books([order("o", sys_id="   100", traded=5)]).get_trade_of_order("o") == []


def test_an_order_keeps_its_fill_until_all_its_trades_are_booked():
    b = books([order("o", sys_id="   100", traded=2), order("fresh", sys_id="   300")],
              [trade("1", "   100", 2, 100.0)])
    b.attach_trades("o")
    first = b.orders()["o"]
    assert tids(first["trades_list"]) == ["SHFE_   100_1"] and first["trade_price"] == 100.0
    # The next fill is booked before the order's new traded volume: the fill stands.
    b.set_trade("SHFE_   100_2", trade("2", "   100", 3, 110.0))
    b.attach_trades("o")
    assert b.orders()["o"] == first
    b.update_order("o", {"VolumeTraded": 5})
    b.attach_trades("o")
    filled = b.orders()["o"]
    assert tids(filled["trades_list"]) == ["SHFE_   100_1", "SHFE_   100_2"]
    assert filled["trade_price"] == pytest.approx(106.0)
    # An order without trades gets an empty list and no price.
    b.attach_trades("fresh")
    assert b.orders()["fresh"]["trades_list"] == [] and "trade_price" not in b.orders()["fresh"]
