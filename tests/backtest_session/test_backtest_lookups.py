"""The backtest's record lookups over orders it filled itself: the status and offset words, copies
that share nothing with the books, an order by its id and its trades, the same answers through
the request channel; and the order-risk counters over books set by the test."""

from datetime import date, timedelta

import polars as pl
import pytest

from session_kit import T0, Engine, order, row

T1 = T0 + timedelta(seconds=1)


@pytest.fixture
def filled(run):
    """A backtest that filled four orders: rb2610 bought 2 to open, then sold 1 to close today;
    m2609 bought 1 to open, then sold 1 to close."""
    r = run(Engine([[row("rb2610", T0, 3500.0), row("rb2610", T1, 3510.0)],
                    [row("m2609", T0, 3000.0), row("m2609", T1, 3001.0)]]))

    def strategy(quote):
        steps = {("rb2610", T0): ("Buy", "Open", 2), ("m2609", T0): ("Buy", "Open", 1),
                 ("rb2610", T1): ("Sell", "CloseToday", 1), ("m2609", T1): ("Sell", "Close", 1)}
        direction, offset, volume = steps[quote["InstrumentID"], quote["datetime"]]
        answer = r.request("insert_order", **order(quote, direction, offset, volume))
        assert isinstance(answer, dict), answer

    r.quotes(strategy)
    assert len(r.api._OrderDict) == 4
    return r


def refs(orders):
    """The orders as (instrument, offset flag), in book order."""
    return [(o["InstrumentID"], o["CombOffsetFlag"]) for o in orders]


ALL = [("rb2610", "0"), ("m2609", "0"), ("rb2610", "3"), ("m2609", "1")]


@pytest.mark.parametrize("args, expected", [
    ({}, ALL),
    ({"OrderStatus": "Finished"}, ALL),
    ({"OrderStatus": "Alive"}, []),  # every backtest order is filled at once
    ({"OrderStatus": "finished"}, []),
    ({"InstrumentID": "rb2610", "CombOffsetFlag": "Open"}, [("rb2610", "0")]),
    ({"CombOffsetFlag": "Close"}, [("rb2610", "3"), ("m2609", "1")]),
    ({"CombOffsetFlag": "CloseToday"}, []),
    ({"CombOffsetFlag": "CloseYesterday"}, []),
    ({"InstrumentID": "rb"}, []),  # whole ids only
    ({"OrderMemo": "x"}, []),
])
def test_orders_by_instrument_status_offset_and_memo(filled, args, expected):
    assert refs(filled.api.get_symbol_order(**args)) == expected
    served = {**dict.fromkeys(["InstrumentID", "OrderStatus", "CombOffsetFlag", "OrderMemo"], ""),
              **args}
    assert refs(filled.request("get_symbol_order", **served)) == expected


@pytest.mark.parametrize("InstrumentID, expected", [
    ("", ["rb2610", "m2609", "rb2610", "m2609"]), ("m2609", ["m2609", "m2609"]), ("m", []),
])
def test_trades_by_instrument(filled, InstrumentID, expected):
    assert [t["InstrumentID"] for t in filled.api.get_symbol_trade(InstrumentID)] == expected
    served = filled.request("get_symbol_trade", InstrumentID=InstrumentID)
    assert [t["InstrumentID"] for t in served] == expected


def test_lists_are_copies(filled):
    api = filled.api
    first = api.get_symbol_order()
    first[0]["LimitPrice"] = 0.0
    api.get_symbol_trade()[0]["Price"] = 0.0
    api.get_order_of_trade(list(api._TradeDict)[0])["VolumeTraded"] = 99
    again = api.get_symbol_order()
    assert again[0]["LimitPrice"] == 3500.0 and api.get_symbol_trade()[0]["Price"] == 3500.0
    assert again == api.get_symbol_order() and again[0] is not api.get_symbol_order()[0]
    assert list(api._OrderDict.values())[0]["VolumeTraded"] == 2


def test_an_order_by_its_id_and_its_trades(filled):
    api = filled.api
    order_id, booked = list(api._OrderDict.items())[2]
    trade_id, trade = list(api._TradeDict.items())[2]
    # The instrument and the memo play no part.
    assert api.get_id_order("m2609", order_id, "memo") == booked
    assert filled.request("get_id_order", InstrumentID="", order_id=order_id,
                          OrderMemo="x") == booked
    assert api.get_id_order("rb2610", "0_0_99") is None
    assert filled.request("get_id_order", InstrumentID="rb2610", order_id="",
                          OrderMemo="") is None
    assert api.get_trade_of_order(order_id) == [trade] == booked["trades_list"]
    assert filled.request("get_trade_of_order", order_id=order_id) == [trade]
    assert api.get_trade_of_order("0_0_99") == []
    assert api.get_order_of_trade(trade_id) == booked
    assert api.get_order_of_trade("SHFE_9_9_9") == {}


# ---- order-risk counters

KEYS = ["cancel_count", "open_volume", "order_count", "self_trade_count", "order_exe", "otr",
        "repeat"]
ZERO = dict.fromkeys(KEYS, 0)
EXCHANGES = {"i2601": "DCE", "ni2601": "SHFE", "j2601": "DCE", "SP i2601&j2601": "DCE",
             "SP j2601&ni2601": "DCE", "sc2601": "INE", "CF601": "CZCE", "lc2601": "GFEX",
             "IF2601": "CFFEX", "T2603": "CFFEX", "xx1": "XXX"}


@pytest.fixture
def books(run):
    """set(orders, trades): the order and trade books of an idle backtest, set as given."""
    instruments = {i: dict(InstrumentID=i, ExchangeID=e, VolumeMultiple=10, PriceTick=1.0,
                           ProductClass="3" if " " in i else "1", OpenRatioByMoney=0.1,
                           OpenRatioByVolume=1.0)
                   for i, e in EXCHANGES.items()}
    r = run(Engine([], instruments=instruments))
    assert r.chans["ans_queue"].get(timeout=5) is True

    def set_books(orders=(), trades=()):
        r.api._OrderDict = {f"o{n}": o for n, o in enumerate(orders)}
        r.api._TradeDict = {f"t{n}": t for n, t in enumerate(trades)}
        return r

    return set_books


def placed(InstrumentID="i2601", OrderStatus="0", VolumeTraded=1, CombOffsetFlag="0",
           Direction="0", VolumeTotalOriginal=1, LimitPrice=100.0):
    return dict(InstrumentID=InstrumentID, OrderStatus=OrderStatus, VolumeTraded=VolumeTraded,
                CombOffsetFlag=CombOffsetFlag, Direction=Direction,
                VolumeTotalOriginal=VolumeTotalOriginal, LimitPrice=LimitPrice)


def traded(TradeID, Direction="0", InstrumentID="i2601", ExchangeID="DCE"):
    return dict(InstrumentID=InstrumentID, TradeID=str(TradeID), Direction=Direction,
                ExchangeID=ExchangeID)


def risk(r, InstrumentID):
    got = r.api.get_order_risk(InstrumentID)
    assert list(got) == KEYS
    assert r.request("get_order_risk", InstrumentID=InstrumentID) == got
    return got


@pytest.mark.parametrize("InstrumentID", ["i2601", "unknown", ""])
def test_an_empty_order_book_counts_nothing(books, InstrumentID):
    got = risk(books(trades=[traded(1), traded(1)]), InstrumentID)
    assert got == ZERO and type(got["otr"]) is int


@pytest.mark.parametrize("InstrumentID, orders, trades", [
    # A plain id: its own orders and those of the spreads naming it as a leg, not those of an id
    # it is part of, nor of its spreads' other legs; only its own trades.
    ("i2601", 2, 1),
    ("ni2601", 2, 1),
    # A spread: its own orders and trades only.
    ("SP i2601&j2601", 1, 1),
    # The empty id: the whole account.
    ("", 5, 4),
])
def test_which_orders_and_trades_count(books, InstrumentID, orders, trades):
    ids = ["i2601", "ni2601", "j2601", "SP i2601&j2601", "SP j2601&ni2601"]
    # Every trade repeats the one trade number, so each counted trade after the first counts as
    # a self-trade.
    r = books([placed(i) for i in ids],
              [traded(7, InstrumentID=i) for i in ("i2601", "ni2601", "j2601", "SP i2601&j2601")])
    got = risk(r, InstrumentID)
    assert (got["order_count"], got["self_trade_count"]) == (orders, trades - 1)


@pytest.mark.parametrize("InstrumentID, otr", [
    ("ni2601", 1), ("sc2601", 1),                                # SHFE, INE
    ("i2601", 3), ("CF601", 3), ("lc2601", 3), ("IF2601", 3),    # DCE, CZCE, GFEX, CFFEX
    ("T2603", 1),                                                # a treasury future
    ("xx1", 1), ("unknown", 1),                                  # no fixed ratio: as SHFE
])
def test_ratio_while_no_counted_order_has_a_fill(books, InstrumentID, otr):
    got = risk(books([placed(InstrumentID, "5", 0), placed(InstrumentID, "3", 0)]), InstrumentID)
    assert (got["order_count"], got["cancel_count"], got["order_exe"]) == (2, 1, 3)
    assert repr(got["otr"]) == repr(otr)


@pytest.mark.parametrize("statuses, cancel_count, otr", [
    ([], 0, 0),                                                 # nothing of the id: integer 0
    ([("0", 1)], 0, 0.0),                                       # one filled order
    ([("0", 1), ("0", 2), ("0", 1), ("5", 0)], 1, 5 / 3 - 1),
    ([("2", 3)], 1, 1.0),                  # part filled, then withdrawn: both counts
    ([("2", 3), ("1", 1), ("3", 0)], 1, 4 / 1 - 1),  # still queued: neither count
])
def test_cancels_and_the_measured_ratio(books, statuses, cancel_count, otr):
    orders = [placed("ni2601", s, v) for s, v in statuses] + [placed("other", "0", 1)]
    got = risk(books(orders), "ni2601")
    assert got["cancel_count"] == cancel_count
    assert got["open_volume"] == sum(v for _s, v in statuses)
    assert repr(got["otr"]) == repr(otr)


@pytest.mark.parametrize("shapes, repeat", [
    ([("0", "0", 1, 100.0)] * 3 + [("0", "0", 1, 101.0)], 2),
    ([("0", "0", v, 100.0) for v in (1, 2, 3, 4)], 0),
    ([("0", "0", 1, 100.0), ("0", "1", 1, 100.0), ("1", "0", 1, 100.0)], 0),
    ([("1", "1", 1, 100.0), ("1", "3", 1, 100.0), ("1", "1", 1, 100.0)], 1),
])
def test_repeated_orders(books, shapes, repeat):
    orders = [placed(Direction=d, CombOffsetFlag=f, VolumeTotalOriginal=v, LimitPrice=p)
              for d, f, v, p in shapes]
    assert risk(books(orders), "i2601")["repeat"] == repeat


@pytest.mark.parametrize("trades, count", [
    ([(10, "0"), (11, "1")], 1),
    ([(11, "1"), (10, "0")], 1),
    ([(10, "0"), (12, "1")], 0),
    ([(10, "0"), (11, "0")], 0),
    ([(10, "0"), (11, "1"), (12, "0")], 2),
    ([(10, "0"), (12, "0"), (11, "1")], 1),
])
def test_czce_neighbours_in_opposite_directions_are_self_trades(books, trades, count):
    r = books([placed("CF601")], [traded(i, d, "CF601", "CZCE") for i, d in trades])
    assert risk(r, "CF601")["self_trade_count"] == count


def test_counters_over_the_backtests_own_fills(filled):
    got = risk(filled, "rb2610")
    assert got == dict(cancel_count=0, open_volume=2, order_count=2, self_trade_count=0,
                       order_exe=2, otr=0.0, repeat=0)
    assert risk(filled, "")["order_count"] == 4


def test_sorts_in_close_matching_and_date_order(run):
    api = run(Engine([])).api
    late = dict(TradeDate="20260105", TradeTime="09:00:01", TradeID=" 9")
    early = dict(TradeDate="20260105", TradeTime="", TradeID="10")
    same = dict(TradeDate="20260105", TradeTime="09:00:01", TradeID="10")
    records = [same, late, early]
    got = api.sort_by_datetime_and_tradeid(records, "trade")
    assert got == [early, late, same] and got[0] is early and records == [same, late, early]
    details = [dict(OpenDate="20260106", TradeID="1"), dict(OpenDate="20260105", TradeID="2")]
    assert api.sort_by_datetime_and_tradeid(details, "pos") == details[::-1]
    # Dates given as whole numbers read by their digits.
    as_numbers = [dict(d, OpenDate=int(d["OpenDate"])) for d in details]
    assert api.sort_by_datetime_and_tradeid(as_numbers, "pos") == as_numbers[::-1]
    trades = [dict(d, TradeDate=int(d["TradeDate"])) for d in records]
    assert api.sort_by_datetime_and_tradeid(trades, "trade") == [trades[2], trades[1], trades[0]]
    table = pl.DataFrame({"ExpireDate": ["20260915", "20260515"], "TradeDate": ["20260105"] * 2,
                          "TradeTime": ["10:00:00", "09:00:00"]})
    assert api.sort_by_date(table)["ExpireDate"].to_list() == [date(2026, 5, 15), date(2026, 9, 15)]
    assert api.sort_by_datetime(table)["TradeTime"].to_list() == ["09:00:00", "10:00:00"]
