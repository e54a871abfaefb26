"""The backtest's quote path without a session: a replayed quote's filter, its enrichment and
storing, the stored spreads that follow their legs, the marking it leads to and the spread quote
of two legs."""

import math
import time
from datetime import datetime

import pytest

from velmora.libs._coretest import backtest as bt

import backtest_books as bb

NAN = math.nan
NOW = 1767600000  # a fixed local clock for an empty UpdateTime


def t(minute, second=0):
    return datetime(2026, 1, 5, 9, minute, second)


def rq(instrument, last, moment, day=bb.DAY1, **fields):
    """A replayed quote: the fixture's quote with its time point and its own moment."""
    q = bb.quote(instrument, last, day) | dict(datetime=moment, ctp_datetime=moment,
                                               UpdateTime="09:00:00")
    return q | fields


def bench(instruments=None):
    return bt.QuoteBench(instruments or bb.INSTRUMENTS, bb.BALANCE)


def test_a_short_replay():
    b = bench()
    b.set_position("m2609", dict(pos_long=2, pos_long_today=2, open_price_long=3400.0,
                                 position_price_long=3450.0, margin_rate_long=0.1))
    # The first quote of an instrument is stored as it came, enriched, and marked: the first
    # marked quote opens a trading day.
    first = rq("m2609", 3500.0, t(1), Volume=10, Turnover=350000.0, UpdateTime="",
               ctp_datetime=t(1, 30))
    got = b.take(first, NOW)
    assert got["fate"] == "stored" and got["spreads"] == []
    q = got["quote"]
    assert (q["AveragePrice"], q["price_decs"], q["ins_class"]) == (3500.0, 1, "FUTURE")
    assert q["UpdateTime"] == time.strftime("%H:%M:%S", time.localtime(NOW))
    assert (q["datetime"], q["ctp_datetime"], q["TradingDay"]) == (t(1), t(1, 30), bb.DAY1)
    assert b.stored("m2609") == q
    p = got["position"]
    assert (p["float_profit_long"], p["position_profit_long"]) == (2000.0, 1000.0)
    assert p["margin_long"] == 0.1 * 2 * 3400.0 * 10
    assert got["funds"]["CurrMargin"] == p["margin"]
    assert got["day_row"]["ctp_datetime"] == t(1) and got["day_row"]["TradingDay"] == bb.DAY1
    assert got["chart"] is not None

    # The same quote again, but for keys the test does not compare: dropped, yet it dates the
    # session.
    again = first | dict(Turnover=1.0, HighestPrice=3600.0, UpdateTime="09:01:05", TradingDay=bb.DAY2)
    assert b.take(again, NOW)["fate"] == "dropped"
    assert b.trading_day() == bb.DAY2
    assert b.stored("m2609")["Turnover"] == 350000.0

    # The spread's own quote while one leg has no quote: it keeps its last price and is sized by
    # leg one, classed by its own record (never a combination).
    sp = "SP m2609&m2611"
    got = b.take(rq(sp, 7.0, t(2), Volume=2, Turnover=140.0), NOW)
    assert got["fate"] == "stored" and got["spreads"] == []
    assert (got["quote"]["LastPrice"], got["quote"]["ins_class"]) == (7.0, "FUTURE")
    assert got["quote"]["AveragePrice"] == 7.0
    assert got["marked"] and got["day_row"] is None

    # Leg two's first quote: the spread follows, leg one less leg two, and is delivered after it
    # with the rest of its stored fields, dated by leg two's quote.
    got = b.take(rq("m2611", 3450.0, t(3)), NOW)
    assert [s["InstrumentID"] for s in got["spreads"]] == [sp]
    assert got["spreads"][0]["LastPrice"] == 50.0
    assert got["spreads"][0]["datetime"] == t(3) and got["spreads"][0]["Volume"] == 2
    assert b.stored(sp)["LastPrice"] == 50.0

    # Leg one above its upper limit: the spread's last price is NaN, still delivered.
    got = b.take(rq("m2609", 4001.0, t(4)), NOW)
    assert math.isnan(got["spreads"][0]["LastPrice"]) and math.isnan(b.stored(sp)["LastPrice"])
    # ... and the leg's own quote marks at the previous settlement price.
    assert got["position"]["float_profit_long"] == (3480.0 - 3400.0) * 2 * 10

    # The spread's own quote again: compared as it came against the computed last price.
    got = b.take(rq(sp, 7.0, t(2), Volume=2, Turnover=140.0), NOW)
    assert got["fate"] == "stored" and math.isnan(got["quote"]["LastPrice"])

    # An unsubscribed instrument's quotes are dropped; they never enter the book.
    b.unsubscribe("rb2610")
    assert b.take(rq("rb2610", 3500.0, t(5)), NOW)["fate"] == "dropped"
    assert b.stored("rb2610") is None

    # The first marked quote of the next trading day writes the day row; the next one does not.
    got = b.take(rq("m2611", 3460.0, datetime(2026, 1, 6, 9, 0), day=bb.DAY2), NOW)
    assert (got["day_row"]["TradingDay"], got["day_row"]["InstrumentID"]) == (bb.DAY2, "m2611")
    assert got["day_row"]["ctp_datetime"] == datetime(2026, 1, 6, 9, 0)
    got = b.take(rq("m2609", 3470.0, datetime(2026, 1, 6, 9, 1), day=bb.DAY2), NOW)
    assert got["day_row"] is None and got["chart"] is None
    assert b.stored_ids() == ["m2609", sp, "m2611"]


COMPARED = ["datetime", "LastPrice", "Volume"] + [
    f"{side}{kind}{level}" for level in range(1, 6)
    for kind, side in [("Price", "Ask"), ("Price", "Bid"), ("Volume", "Ask"), ("Volume", "Bid")]]
LEVELS = {k: (3501.0 if "Ask" in k else 3499.0) if "Price" in k else 5
          for k in COMPARED[3:]}


@pytest.mark.parametrize("key", COMPARED)
def test_a_quote_that_differs_in_a_compared_key_is_kept(key):
    b = bench()
    first = rq("m2609", 3500.0, t(1), **LEVELS)
    b.take(first, NOW)
    moved = t(2) if key == "datetime" else first[key] + 1
    assert b.take(first | {key: moved}, NOW)["fate"] == "stored"
    assert b.stored("m2609")[key] == moved


def test_a_nan_in_a_compared_key_is_never_a_repeat():
    b = bench()
    first = rq("m2609", 3500.0, t(1), **(LEVELS | dict(AskPrice5=NAN)))
    assert b.take(first, NOW)["fate"] == "stored"
    assert b.take(first, NOW)["fate"] == "stored"


ODD = {
    "a": dict(ExchangeID="DCE", VolumeMultiple=10, PriceTick=0.2),
    "b": dict(ExchangeID="CZCE", VolumeMultiple=5, PriceTick=0.05),
    "c": dict(ExchangeID="DCE", VolumeMultiple=10, PriceTick=0.00001),
    "z": dict(ExchangeID="DCE", VolumeMultiple=0, PriceTick=1.0),
    "call": dict(ExchangeID="DCE", VolumeMultiple=10, PriceTick=0.5, OptionsType="1"),
    "put": dict(ExchangeID="DCE", VolumeMultiple=10, PriceTick=0.5, OptionsType="2"),
    "put2": dict(ExchangeID="DCE", VolumeMultiple=10, PriceTick=0.5, OptionsType=2),
    "fut": dict(ExchangeID="DCE", VolumeMultiple=10, PriceTick=1.0, OptionsType="0"),
    "a&b": dict(ExchangeID="DCE", VolumeMultiple=1, PriceTick=1.0, OptionsType="2"),
}


@pytest.mark.parametrize("instrument, volume, turnover, decs, cls, average", [
    ("a", 2, 720.0, 1, "FUTURE", 36.0),
    ("a", 0, 720.0, 1, "FUTURE", NAN),
    ("a", 2, 0.0, 1, "FUTURE", NAN),
    ("b", 2, 720.0, 2, "FUTURE", 72.0),   # CZCE's recorded turnover is by contract too
    ("c", 1, 10.0, 5, "FUTURE", 1.0),     # a tick written in exponent form still has decimals
    ("z", 2, 720.0, 1, "FUTURE", NAN),    # no contract multiplier: no average price
    ("call", 1, 10.0, 1, "CALL", 1.0),
    ("put", 1, 10.0, 1, "PUT", 1.0),
    ("put2", 1, 10.0, 1, "PUT", 1.0),    # the number 2 counts as the text
    ("fut", 1, 10.0, 1, "FUTURE", 1.0),
    ("a&b", 2, 720.0, 1, "PUT", 36.0),   # sized by leg one, classed by its own record
])
def test_enrichment(instrument, volume, turnover, decs, cls, average):
    q = bench(ODD).take(rq(instrument, 1.0, t(1), Volume=volume, Turnover=turnover,
                           ExchangeID=ODD[instrument]["ExchangeID"]), NOW)["quote"]
    assert (q["price_decs"], q["ins_class"]) == (decs, cls)
    assert bb.same(q["AveragePrice"], average)
    assert q["UpdateTime"] == "09:00:00"


def test_a_quote_without_an_instrument_record_is_skipped_not_stored():
    b = bench(ODD)
    got = b.take(rq("nobody", 1.0, t(1)), NOW)
    assert (got["fate"], got["problem"], got["quote"]) == ("skipped", "合约不在合约表中", None)
    assert b.stored("nobody") is None and b.trading_day() == bb.DAY1
    assert b.take(rq("a", 1.0, t(1)), NOW)["fate"] == "stored"


LEG = dict(ExchangeID="DCE", VolumeMultiple=10, PriceTick=1.0)


def spread_bench(*ids):
    return bench({i: LEG for i in ids})


@pytest.mark.parametrize("a_last, spread_last", [(100.0, 5.0), (111.0, NAN), (110.0, 15.0),
                                                 (90.0, -5.0), (NAN, NAN)])
def test_a_spread_quote_takes_its_legs_last_price(a_last, spread_last):
    b = spread_bench("a", "b", "a&b")
    b.take(rq("a", a_last, t(1)) | dict(LowerLimitPrice=90.0, UpperLimitPrice=110.0), NOW)
    b.take(rq("b", 95.0, t(1)) | dict(LowerLimitPrice=90.0, UpperLimitPrice=100.0), NOW)
    q = b.take(rq("a&b", 1.0, t(1)), NOW)["quote"]
    assert bb.same(q["LastPrice"], spread_last)


def test_spreads_follow_each_leg_in_book_order():
    b = spread_bench("A", "B", "ma2405", "ma2409", "a2405", "SP A&B", "SP B&A",
                     "SP ma2405&ma2409")
    for sp in ["SP A&B", "SP B&A", "SP ma2405&ma2409"]:
        b.take(rq(sp, 1.0, t(1)), NOW)
    # No quote of B yet: nothing follows A.
    assert b.take(rq("A", 3500.0, t(1)), NOW)["spreads"] == []
    got = b.take(rq("B", 3400.0, t(1)), NOW)
    assert [(s["InstrumentID"], s["LastPrice"]) for s in got["spreads"]] == [
        ("SP A&B", 100.0), ("SP B&A", -100.0)]
    b.take(rq("ma2405", 3000.0, t(1)), NOW)
    b.take(rq("ma2409", 3100.0, t(1)), NOW)
    # An id inside a leg's id is no leg.
    assert b.take(rq("a2405", 3200.0, t(1)), NOW)["spreads"] == []
    assert b.stored("SP ma2405&ma2409")["LastPrice"] == -100.0
    # A spread's own quote updates no spread.
    assert b.take(rq("SP A&B", 7.0, t(2)), NOW)["spreads"] == []
    # A spread whose leg left the book no longer follows.
    b.unsubscribe("B")
    assert b.take(rq("A", 3510.0, t(2)), NOW)["spreads"] == []


def test_spreads_stored_after_their_legs_follow_them_until_they_leave():
    b = spread_bench("A", "B", "C", "SP A&B", "SP B&A")
    for ins, last in [("A", 3500.0), ("B", 3400.0), ("C", 10.0), ("SP A&B", 1.0)]:
        b.take(rq(ins, last, t(1)), NOW)
    got = b.take(rq("A", 3520.0, t(2)), NOW)
    assert [(s["InstrumentID"], s["LastPrice"]) for s in got["spreads"]] == [("SP A&B", 120.0)]
    # One quote leaves the book and a new spread comes in: the book is as long as before.
    b.unsubscribe("C")
    b.take(rq("SP B&A", 1.0, t(2)), NOW)
    got = b.take(rq("B", 3410.0, t(3)), NOW)
    assert [(s["InstrumentID"], s["LastPrice"]) for s in got["spreads"]] == [
        ("SP A&B", 110.0), ("SP B&A", -110.0)]
    b.unsubscribe("SP A&B")
    got = b.take(rq("A", 3530.0, t(4)), NOW)
    assert [(s["InstrumentID"], s["LastPrice"]) for s in got["spreads"]] == [("SP B&A", -120.0)]


def test_a_spread_that_follows_a_leg_is_dated_by_the_legs_quote_and_stored_as_its_own_row():
    b = spread_bench("A", "B", "SP A&B")
    b.take(rq("A", 3500.0, t(1)), NOW)
    b.take(rq("B", 3400.0, t(1)), NOW)
    b.take(rq("SP A&B", 1.0, t(1), ctp_datetime=t(1, 1), UpdateTime="09:01:00",
              AskPrice1=101.0, BidPrice1=99.0), NOW)
    moment = ["datetime", "ctp_datetime", "TradingDay", "ActionDay", "UpdateTime",
              "UpdateMillisec"]
    leg = rq("A", 3520.0, t(2), day=bb.DAY2, ctp_datetime=t(2, 30), ActionDay=bb.DAY2,
             UpdateTime="09:02:00", UpdateMillisec=500)
    (shown,) = b.take(leg, NOW)["spreads"]
    assert [shown[k] for k in moment] == [leg[k] for k in moment]
    # Priced at the legs' last prices; the rest is the spread's own row.
    assert (shown["LastPrice"], shown["AskPrice1"], shown["BidPrice1"]) == (120.0, 101.0, 99.0)
    # The stored spread keeps its row's moments, so its own next row, at the leg's moment and
    # price, is no repeat: it is stored and marked.
    stored = b.stored("SP A&B")
    assert [stored[k] for k in moment] == [t(1), t(1, 1), bb.DAY1, "", "09:01:00", 0]
    assert stored["LastPrice"] == 120.0
    own = b.take(rq("SP A&B", 120.0, t(2), day=bb.DAY2, AskPrice1=101.0, BidPrice1=99.0), NOW)
    assert own["fate"] == "stored" and b.stored("SP A&B")["datetime"] == t(2)


LEG1 = dict(LastPrice=512.0, LowerLimitPrice=400.0, UpperLimitPrice=600.0,
            AskPrice1=513.0, BidPrice1=511.0, AskPrice2=514.0, BidPrice2=510.0,
            AskPrice3=601.0, BidPrice3=509.0, AskPrice4=400.0, BidPrice4=0.0,
            AskPrice5=600.0, BidPrice5=508.0,
            AskVolume1=5, BidVolume1=3, AskVolume2=2, BidVolume2=2, AskVolume3=4, BidVolume3=1,
            AskVolume4=1, BidVolume4=9, AskVolume5=6, BidVolume5=6)
LEG2 = dict(LastPrice=487.0, LowerLimitPrice=450.0, UpperLimitPrice=550.0,
            AskPrice1=488.0, BidPrice1=486.0, AskPrice2=489.0, BidPrice2=485.0,
            AskPrice3=490.0, BidPrice3=484.0, AskPrice4=491.0, BidPrice4=450.0,
            AskPrice5=550.0, BidPrice5=482.0,
            AskVolume1=7, BidVolume1=1, AskVolume2=2, BidVolume2=2, AskVolume3=0, BidVolume3=8,
            AskVolume4=3, BidVolume4=0, AskVolume5=6, BidVolume5=6)
SPREAD_KEYS = ["LastPrice"] + [f"{k}{n}" for n in range(1, 6)
                               for k in ["AskPrice", "BidPrice", "AskVolume", "BidVolume"]]


def test_spread_price_of_two_legs():
    leg1, leg2 = dict(LEG1), dict(LEG2)
    s = bt.spread_price(leg1, leg2)
    assert list(s) == SPREAD_KEYS
    expected = dict(
        LastPrice=25.0,
        AskPrice1=27.0, BidPrice1=23.0, AskVolume1=1, BidVolume1=3,
        AskPrice2=29.0, BidPrice2=21.0, AskVolume2=2, BidVolume2=2,  # ties: leg one's
        AskPrice3=NAN, BidPrice3=19.0, AskVolume3=4, BidVolume3=0,   # 601 above leg one's limit
        AskPrice4=-50.0, BidPrice4=NAN, AskVolume4=0, BidVolume4=3,  # limits included; 0 below
        AskPrice5=118.0, BidPrice5=-42.0, AskVolume5=6, BidVolume5=6)
    assert all(bb.same(s[k], expected[k]) for k in SPREAD_KEYS), s
    assert (leg1, leg2) == (LEG1, LEG2)
    assert bt.spread_price(leg1, leg2) is not s


def test_spread_price_of_a_leg_without_limits_has_no_prices():
    s = bt.spread_price(LEG1 | dict(LowerLimitPrice=0.0, UpperLimitPrice=0.0, BidPrice4=509.0),
                        LEG2)
    assert all(math.isnan(s[k]) for k in SPREAD_KEYS if "Price" in k)
    assert (s["AskVolume1"], s["BidVolume1"]) == (1, 3)
