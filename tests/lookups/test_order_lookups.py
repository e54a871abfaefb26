"""Order lookups over a fixture book: the five filters of get_symbol_order, the two forms of
get_id_order, book order, and copies that leave the book alone."""

import pytest

from lookups_helpers import assert_copies_leave_book, books, order, trade

# status, offset, direction, memo
ORDERS = [
    order("o1", "rb2601", "1", "0", "0", "m1", sys_id="100", traded=2,
          trades_list=[trade("1", "100", 2)]),
    order("o2", "rb2601", "0", "1", "1", "m2"),
    order("o3", "cu2603", "a", "0", "1", "m1"),  # just sent: alive
    order("o4", "rb2601", "2", "3", "0", ""),
    order("o5", "rb2601", "5", "4", "1", "m1"),
    order("o6", "cu2603", "b", "0", "0", "m2"),  # neither alive nor finished
]
ALL = [o["order_id"] for o in ORDERS]


@pytest.fixture
def book():
    return books(ORDERS)


def ids(result):
    return [o["order_id"] for o in result]


@pytest.mark.parametrize("kw, want", [
    ({}, ALL),
    (dict(InstrumentID=None, OrderStatus=None, CombOffsetFlag=None, Direction=None,
          OrderMemo=None), ALL),
    (dict(InstrumentID="rb2601"), ["o1", "o2", "o4", "o5"]),
    (dict(OrderStatus="Alive"), ["o1", "o3"]),
    (dict(OrderStatus="Finished"), ["o2", "o4", "o5"]),
    (dict(CombOffsetFlag="Open"), ["o1", "o3", "o6"]),
    (dict(CombOffsetFlag="Close"), ["o2", "o4", "o5"]),
    (dict(Direction="Buy"), ["o1", "o4", "o6"]),
    (dict(Direction="Sell"), ["o2", "o3", "o5"]),
    (dict(OrderMemo="m1"), ["o1", "o3", "o5"]),
    (dict(InstrumentID="rb2601", OrderStatus="Finished", CombOffsetFlag="Close",
          Direction="Sell", OrderMemo="m1"), ["o5"]),
    (dict(InstrumentID="cu2603", OrderStatus="Alive", Direction="Buy"), []),
    (dict(InstrumentID="rb"), []),
    # Only the words themselves select: not other cases, not the raw codes.
    (dict(OrderStatus="alive"), []),
    (dict(OrderStatus="1"), []),
    (dict(CombOffsetFlag="open"), []),
    (dict(CombOffsetFlag="0"), []),
    (dict(Direction="buy"), []),
    (dict(Direction="0"), []),
    (dict(InstrumentID=2601), []),
])
def test_get_symbol_order_filters(book, kw, want):
    result = book.get_symbol_order(**kw)
    assert ids(result) == want
    stored = book.orders()
    assert result == [stored[i] for i in want]  # whole records holding the CTP codes


def test_get_symbol_order_gives_copies(book):
    result = book.get_symbol_order()
    assert result[0]["trades_list"][0]["Volume"] == 2
    assert_copies_leave_book(book, result)
    assert book.get_symbol_order() is not book.get_symbol_order()


@pytest.mark.parametrize("args, want", [
    (("", "o2", ""), "o2"),
    (("cu2603", "o2", "zz"), "o2"),  # the id alone decides
    (("rb2601", "nope", ""), []),    # an id not in the book finds nothing, whatever else
    ((2601, "o2", None), "o2"),
    (("", "", "m1"), ["o1", "o3", "o5"]),
    (("rb2601", "", ""), ["o1", "o2", "o4", "o5"]),
    (("rb2601", None, "m1"), ["o1", "o5"]),
    (("", "", ""), ALL),
    ((None, None, None), ALL),
    (("", 1, ""), []),
    (("rb2601", "", 7), []),
])
def test_get_id_order(book, args, want):
    result = book.get_id_order(*args)
    if isinstance(want, str):
        assert result == book.orders()[want]
    else:
        assert ids(result) == want


def test_get_id_order_gives_copies(book):
    hit = book.get_id_order("", "o1")
    assert_copies_leave_book(book, [hit] + book.get_id_order("", ""))


@pytest.mark.parametrize("call", [
    lambda b: b.get_symbol_order(),
    lambda b: b.get_symbol_order("rb2601", "Alive", "Open", "Buy", "m1"),
    lambda b: b.get_id_order("", ""),
    lambda b: b.get_id_order("rb2601", "o1", "m1"),
])
def test_an_empty_book_gives_an_empty_list(call):
    assert call(books()) == []
