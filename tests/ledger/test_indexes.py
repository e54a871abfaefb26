"""The second indexes of the ledger's books stay right across set, replace, erase, a whole
replacement and clear."""

import pytest

from velmora.libs import _coretest as c


def detail(ins, trade_id):
    return {"InstrumentID": ins, "TradeID": trade_id}


def test_details_by_instrument_follow_every_change():
    books = c.Ledger()
    for key, ins in [("a", "rb2601"), ("b", "m2601"), ("c", "rb2601"), ("d", "rb2601")]:
        books.set_detail(key, detail(ins, key))
    assert books.detail_keys("rb2601") == ["a", "c", "d"]
    # A replacement that moves a detail to another instrument keeps book order in both.
    books.set_detail("c", detail("m2601", "c2"))
    assert books.detail_keys("rb2601") == ["a", "d"] and books.detail_keys("m2601") == ["b", "c"]
    books.set_detail("b", detail("rb2601", "b2"))
    assert books.detail_keys("rb2601") == ["a", "b", "d"] and books.details_of("m2601") == ["c2"]
    assert books.erase_detail("a") and not books.erase_detail("a")
    assert books.details_of("rb2601") == ["b2", "d"]
    books.set_detail("e", detail("rb2601", "e"))
    assert books.detail_keys("rb2601") == ["b", "d", "e"]
    books.assign_details({"x": detail("IF2601", "x"), "y": detail("rb2601", "y")})
    assert books.detail_keys("rb2601") == ["y"] and books.detail_keys("IF2601") == ["x"]
    books.clear_connection_books()
    assert books.detail_keys("rb2601") == [] and books.detail_keys("IF2601") == []


def test_orders_by_exchange_order_id():
    books = c.Ledger()
    books.set_order("1_1_1", {"order_id": "1_1_1", "ExchangeID": "SHFE"})  # not numbered yet
    books.set_order("1_1_2", {"order_id": "1_1_2", "ExchangeID": "SHFE", "OrderSysID": "  7"})
    assert books.order_by_sys_id("SHFE", "") is None
    assert books.order_by_sys_id("SHFE", "  7") == "1_1_2"
    # The exchange numbers the first order: it is found by its new id, the old entry is gone.
    assert books.update_order("1_1_1", {"OrderSysID": "  8"})
    assert books.order_by_sys_id("SHFE", "  8") == "1_1_1"
    assert books.update_order("1_1_2", {"ExchangeID": "DCE"})
    assert books.order_by_sys_id("SHFE", "  7") is None
    assert books.order_by_sys_id("DCE", "  7") == "1_1_2"
    assert not books.update_order("9_9_9", {"OrderSysID": "1"})
    assert books.erase_order("1_1_1") and books.order_by_sys_id("SHFE", "  8") is None
    books.clear_connection_books()
    assert books.order_by_sys_id("DCE", "  7") is None


def test_details_kept_for_undo_come_back_as_they_were():
    books = c.Ledger()
    for key, ins in [("a", "rb2601"), ("b", "m2601")]:
        books.set_detail(key, detail(ins, key))
    books.keep_undo()
    books.set_detail("a", detail("rb2601", "a2"))
    books.set_detail("a", detail("m2601", "a3"))   # changed twice, and moved
    books.set_detail("n", detail("rb2601", "n"))   # new
    # A bulk change would lose what is kept: it is refused while kept.
    with pytest.raises(RuntimeError):
        books.erase_detail("b")
    books.undo()
    assert books.details_of("rb2601") == ["a"] and books.details_of("m2601") == ["b"]
    assert books.detail_keys("rb2601") == ["a"]
    # Kept changes stand, and the book takes bulk changes again.
    books.keep_undo()
    books.set_detail("n", detail("rb2601", "n"))
    books.keep()
    books.undo()
    assert books.detail_keys("rb2601") == ["a", "n"] and books.erase_detail("n")
