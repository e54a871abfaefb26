"""The order and trade lookups over the tables, on small books worked by hand: the conditions
and their exact words, what a table without rows gives, and the trades of one order once they
are complete (twice the traded volume for a spread)."""

import pytest

from money_books import books, instrument, order, trade

INS = [instrument("rb2601", "SHFE", 10), instrument("m2601", "DCE", 10)]
STATUSES = "012345a"
ORDERS = [order(n, "rb2601", "SHFE", "0", flag, 100.0, 1, int(status == "0"), status)
          for n, (status, flag) in enumerate(zip(STATUSES, ["0", "1", "3", "4", "0", "11", "0"]),
                                             1)] + [order(9, "m2601", "DCE", "1", "0", 200.0, 1)]


def refs(rows):
    return [r["OrderRef"] for r in rows]


@pytest.mark.parametrize("args, want", [
    (("", "", ""), ["1", "2", "3", "4", "5", "6", "7", "9"]),
    ((None, "", ""), ["1", "2", "3", "4", "5", "6", "7", "9"]),
    (("", "Alive", ""), ["2", "4", "7", "9"]),
    (("", "Finished", ""), ["1", "5", "6"]),  # "2" is in neither group
    (("", "alive", ""), ["1", "2", "3", "4", "5", "6", "7", "9"]),
    (("", "Finished ", ""), ["1", "2", "3", "4", "5", "6", "7", "9"]),
    (("", "", "Open"), ["1", "5", "7", "9"]),
    (("", "", "Close"), ["2", "3", "4", "6"]),  # a flag of two characters too
    (("", "", "open"), ["1", "2", "3", "4", "5", "6", "7", "9"]),
    (("m2601", "Alive", "Open"), ["9"]),
    (("rb2601", "Alive", "Open"), ["7"]),
    (("RB2601", "", ""), []), (("rb2601 ", "", ""), []),
])
def test_the_order_filter(args, want):
    got = books(INS, ORDERS).table("symbol_order", *args)["result"]
    assert refs(got) == want


@pytest.mark.parametrize("built", [False, True])
def test_tables_without_rows_give_empty_lists(built):
    b = books(INS, tables_built=built)
    for name, args in [("symbol_order", (5, "Alive", "Open")), ("symbol_trade", (5,)),
                       ("trade_of_order", ("1_1_1",))]:
        got = b.table(name, *args)["result"]
        assert got == [] and type(got) is list


def test_an_id_that_is_no_text_fails_in_the_comparison():
    with pytest.raises(Exception):
        books(INS, ORDERS).table("symbol_order", 5, "", "")


def test_rows_are_new_dicts_with_every_column():
    b = books(INS, ORDERS, [trade("1", "rb2601", "SHFE", "0", "0", 1, 100.0, "09:00:00", "901")])
    rows = b.table("symbol_order", "rb2601", "", "")["result"]
    # every order of the book shows its trades, and the fill price column, empty until complete
    assert {r["OrderRef"]: r["trade_price"] for r in rows}["1"] == 100.0
    assert {r["OrderRef"]: r["trade_price"] for r in rows}["2"] is None
    assert [t["TradeID"] for t in rows[0]["trades_list"]] == ["1"]
    rows[0]["InstrumentID"] = "changed"
    rows[0]["trades_list"].clear()
    again = b.table("symbol_order", "rb2601", "", "")["result"]
    assert again[0]["InstrumentID"] == "rb2601" and len(again[0]["trades_list"]) == 1
    trades = b.table("symbol_trade", "")["result"]
    trades[0]["Volume"] = 99
    assert b.table("symbol_trade", None)["result"][0]["Volume"] == 1
    assert b.table("symbol_trade", "rb2601 ")["result"] == []


SPREAD = "SP m2601&m2605"


@pytest.mark.parametrize("InstrumentID, traded, fills, complete", [
    ("rb2601", 3, [1, 2], True),
    ("rb2601", 3, [1, 1], False),     # a fill not yet in the table
    ("rb2601", 3, [1, 2, 1], False),  # one too many
    ("rb2601", 2, [1, 1], True),      # of 5 lots ordered: what has traded so far counts
    # a spread's fills are booked on both legs: twice its traded volume
    (SPREAD, 1, [1, 1], True),
    (SPREAD, 2, [1, 1], False),
    (SPREAD, 1, [1], False),
])
def test_the_trades_of_an_order_once_complete(InstrumentID, traded, fills, complete):
    o = order(1, InstrumentID, "DCE", "0", "0", 10.0, 5, traded, "1", OrderSysID="77")
    legs = ["m2601", "m2605"] if InstrumentID == SPREAD else [InstrumentID]
    trades = [trade(str(n), legs[n % len(legs)], "DCE", "0", "0", v, 10.0, f"09:0{n}:00", "77")
              for n, v in enumerate(fills)]
    # another order's fill on the same exchange number elsewhere does not belong to it
    trades.append(trade("9", "rb2601", "SHFE", "0", "0", 1, 10.0, "09:09:00", "77"))
    b = books(INS, [o], trades)
    got = b.table("trade_of_order", "1_1_1")["result"]
    assert [t["TradeID"] for t in got] == ([str(n) for n in range(len(fills))] if complete else [])
    assert got == b.dictionary("trade_of_order", "1_1_1")["result"]


def test_the_order_book_decides_whether_the_order_is_known():
    o = order(1, "rb2601", "SHFE", "0", "0", 10.0, 1, 1, "0")
    b = books(INS, [o], [trade("1", "rb2601", "SHFE", "0", "0", 1, 10.0, "09:00:00", "901")])
    assert len(b.table("trade_of_order", "1_1_1")["result"]) == 1
    for unknown in ["1_1_2", "", None, 5]:
        assert b.table("trade_of_order", unknown)["result"] == []
