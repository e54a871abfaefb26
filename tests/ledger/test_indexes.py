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


def lots(ins, **fields):
    return dict({"InstrumentID": ins, "Direction": "0", "OpenPrice": 100.0}, **fields)


def test_details_holding_lots_or_open_profits_follow_every_change():
    books = c.Ledger()
    for key, record in [("a", lots("rb2601", Volume=2)),
                        ("b", lots("rb2601", Volume=0)),  # closed
                        ("c", lots("m2601", TimeFirstVolume=1)),  # lots open in time order
                        # closed at a loss, its profit rescaled to -0.0: marking still clears it
                        ("d", lots("rb2601", PositionProfitByDate=-0.0)),
                        ("e", lots("rb2601", Volume=1))]:
        books.set_detail(key, record)
    assert books.held_detail_keys("rb2601") == ["a", "d", "e"]
    assert books.held_detail_keys("m2601") == ["c"]
    # Closed in place, a detail leaves; reopened, it comes back in its place in book order.
    assert books.update_detail("a", {"Volume": 0})
    assert books.update_detail("b", {"Volume": 3})
    assert books.update_detail("d", {"PositionProfitByDate": 0.0})
    assert books.update_detail("c", {"TimeFirstVolume": 0, "PositionProfitByTrade": float("nan")})
    assert books.held_detail_keys("rb2601") == ["b", "e"]
    assert books.held_detail_keys("m2601") == ["c"]
    # Moved to another instrument by a replacement.
    books.set_detail("e", lots("m2601", Volume=1))
    assert books.held_detail_keys("rb2601") == ["b"]
    assert books.held_detail_keys("m2601") == ["c", "e"]
    assert books.erase_detail("c")
    assert books.held_detail_keys("m2601") == ["e"]
    # A booking put back leaves the index as it was before it.
    books.keep_undo()
    books.update_detail("b", {"Volume": 0})
    books.set_detail("n", lots("rb2601", Volume=1))
    books.undo()
    assert books.held_detail_keys("rb2601") == ["b"]
    books.assign_details({"x": lots("rb2601", Volume=0), "y": lots("rb2601", Volume=1)})
    assert books.held_detail_keys("rb2601") == ["y"] and books.held_detail_keys("m2601") == []
    books.clear_connection_books()
    assert books.held_detail_keys("rb2601") == []


FUTURE = {"VolumeMultiple": 10, "ExchangeID": "SHFE"}
OPTION = dict(FUTURE, OptionsType="1")


def one_pass(details, instruments, lotless):
    """The funds' sums over the details as one pass in book order adds them up."""
    close = position = floating = value = 0.0
    unvalued = []
    for d in details.values():
        ins = instruments.get(d["InstrumentID"])
        if ins is None:
            unvalued += [d["InstrumentID"]] if d["InstrumentID"] not in unvalued else []
        elif "OptionsType" not in ins:
            close += d.get("CloseProfitByDate", 0.0)
            if d.get("Volume", 0) > 0 or lotless:
                position += d.get("PositionProfitByDate", 0.0)
                floating += d.get("PositionProfitByTrade", 0.0)
        elif d.get("Volume", 0) > 0:
            # No quote: the option at its settlement price.
            lots_value = d["Volume"] * float(ins["VolumeMultiple"])
            value += lots_value * d["SettlementPrice"]
            floating += lots_value * (d["SettlementPrice"] - d["OpenPrice"])
    return close, position, floating, value, unvalued


# Close profits whose sum depends on the order they are added in: 1e16 + 1.0 rounds back to
# 1e16, so a pass that took the closed details apart would end elsewhere than 0.0.
STEPS = [
    ("set", "a", lots("rb2601", CloseProfitByDate=1e16)),
    ("set", "b", lots("m2601", Volume=1, CloseProfitByDate=1.0, PositionProfitByDate=0.5,
                      PositionProfitByTrade=0.25)),
    ("set", "c", lots("rb2601", CloseProfitByDate=1.0, PositionProfitByDate=-0.0)),
    ("set", "d", lots("rb2601", CloseProfitByDate=-1e16)),
    ("set", "o", lots("io2601", Volume=2, SettlementPrice=30.0, OpenPrice=20.0)),
    # An early detail changes after later ones were summed.
    ("update", "b", {"CloseProfitByDate": 3.0, "Volume": 0, "PositionProfitByDate": 0.0,
                     "PositionProfitByTrade": 0.0}),
    ("update", "a", {"CloseProfitByDate": 2.0, "Volume": 1, "PositionProfitByDate": 7.0}),
    ("set", "e", lots("x2601", CloseProfitByDate=5.0)),  # an instrument without a record
    ("instrument", "m2601", OPTION),  # its close profit counts no more
    ("instrument", "m2601", FUTURE),
    ("erase_instrument", "rb2601", None),
    ("instrument", "rb2601", FUTURE),
    ("instrument", "x2601", FUTURE),
    ("erase", "a", None),
    ("set", "f", lots("rb2601", Volume=1, CloseProfitByDate=0.1, PositionProfitByDate=0.2)),
    ("undo", None, None),  # of the changes below: b and a new detail g
    ("clear", None, None),
    ("set", "g", lots("rb2601", CloseProfitByDate=0.3)),
]


def test_the_funds_sums_after_every_change_are_one_pass_over_the_book_to_the_bit():
    books, details = c.Ledger(), {}
    instruments = {"rb2601": FUTURE, "m2601": FUTURE, "io2601": OPTION}
    for ins, record in instruments.items():
        books.set_instrument(ins, dict(record, InstrumentID=ins))
    for step, key, value in STEPS:
        if step == "set":
            books.set_detail(key, value)
            details[key] = value
        elif step == "update":
            books.update_detail(key, value)
            details[key] = dict(details[key], **value)
        elif step == "instrument":
            books.set_instrument(key, dict(value, InstrumentID=key))
            instruments[key] = value
        elif step == "erase_instrument":
            books.erase_instrument(key)
            del instruments[key]
        elif step == "erase":
            books.erase_detail(key)
            del details[key]
        elif step == "undo":
            books.keep_undo()
            books.update_detail("b", {"CloseProfitByDate": 1e300})
            books.set_detail("g", lots("rb2601", CloseProfitByDate=-1e300))
            books.undo()
        else:
            books.clear_connection_books()
            details.clear()
        for lotless in (False, True):
            expected = one_pass(details, instruments, lotless)
            got = books.detail_sums(lotless)
            assert [x.hex() for x in got[:4]] == [x.hex() for x in expected[:4]], (step, key)
            assert got[4] == expected[4], (step, key)
