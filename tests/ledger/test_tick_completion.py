"""Tick enrichment on records built from dicts: prices without volume, the average price,
the instrument class, the price decimals, the trading day and the local date and time."""

import math
import time

import pytest

from velmora.libs import _coretest as c

DAY_PRICES = ["LastPrice", "AveragePrice", "OpenPrice", "ClosePrice", "HighestPrice",
              "LowestPrice", "Turnover"]
LEVELS = [(f"{side}Price{i}", f"{side}Volume{i}") for i in range(1, 6) for side in ("Bid", "Ask")]
# 2026-12-12 21:30:05, local time
NOW = time.mktime((2026, 12, 12, 21, 30, 5, 0, 0, -1))


def tick(volume=5, **kw):
    t = {"InstrumentID": "rb2601", "ExchangeID": "SHFE", "Volume": volume, "Turnover": 175000.0,
         "UpdateTime": "21:29:59", "TradingDay": "19990101", "ActionDay": "19990101"}
    for name in DAY_PRICES[:-1]:
        t[name] = 3500.0
    for price, vol in LEVELS:
        t[price], t[vol] = 3500.0, 1
    t.update(kw)
    return t


def instrument(**kw):
    return dict({"InstrumentID": "rb2601", "VolumeMultiple": 10, "PriceTick": 1.0}, **kw)


def nan_keys(q):
    return {k for k, v in q.items() if isinstance(v, float) and math.isnan(v)}


@pytest.mark.parametrize("t, expected", [
    (tick(0, **{vol: 0 for _, vol in LEVELS}), set(DAY_PRICES) | {p for p, _ in LEVELS}),
    (tick(5, AskVolume3=0), {"AskPrice3"}),
    (tick(0), set(DAY_PRICES)),
    (tick(5, BidVolume1=0, AskVolume5=0), {"BidPrice1", "AskPrice5"}),
])
def test_prices_without_volume_become_nan(t, expected):
    q = c.ledger_volume_zero(t)
    assert nan_keys(q) == expected
    assert all(q[vol] == t[vol] for _, vol in LEVELS) and q["Volume"] == t["Volume"]
    untouched = set(t) - expected
    assert all(q[k] == t[k] for k in untouched)


@pytest.mark.parametrize("exchange, volume, turnover, average", [
    ("CZCE", 10, 50000.0, 5000.0),   # quoted per unit: no multiplier
    ("SHFE", 10, 50000.0, 1000.0),
    ("DCE", 10, 0.0, math.nan),      # no turnover
    ("SHFE", 0, 50000.0, math.nan),  # nothing traded
])
def test_average_price(exchange, volume, turnover, average):
    q = c.ledger_complete_quote(tick(volume, ExchangeID=exchange, Turnover=turnover),
                                instrument(VolumeMultiple=5), TradingDay="20261214", now=NOW)
    assert q["AveragePrice"] == average or (math.isnan(average) and math.isnan(q["AveragePrice"]))


@pytest.mark.parametrize("fields, cls", [
    ({"OptionsType": 1}, "CALL"),
    ({"OptionsType": "2"}, "PUT"),
    ({"OptionsType": 2, "ProductClass": "3"}, "PUT"),
    ({"ProductClass": "3"}, "COMB"),
    ({"ProductClass": "1"}, "FUTURE"),
    ({"ProductClass": "4"}, "FUTURE"),
    ({}, "FUTURE"),
])
def test_instrument_class(fields, cls):
    q = c.ledger_complete_quote(tick(), instrument(**fields), TradingDay="20261214", now=NOW)
    assert q["ins_class"] == cls


@pytest.mark.parametrize("price_tick, decs", [(0.2, 1), (0.05, 2), (1.0, 1), (0.00001, 5)])
def test_price_decimals_of_the_measuring_record(price_tick, decs):
    own = instrument(PriceTick=0.5, ProductClass="3", InstrumentID="SP rb2601&rb2605")
    leg = instrument(PriceTick=price_tick, VolumeMultiple=5)
    q = c.ledger_complete_quote(tick(10, Turnover=50000.0), own, leg, TradingDay="20261214",
                                now=NOW)
    # The spread's class is its own; its size and tick are its first leg's.
    assert (q["price_decs"], q["ins_class"], q["AveragePrice"]) == (decs, "COMB", 1000.0)


@pytest.mark.parametrize("arrived, kept", [("21:29:59", "21:29:59"), ("", "21:30:05")])
def test_days_are_overwritten_and_an_empty_time_filled(arrived, kept):
    q = c.ledger_complete_quote(tick(UpdateTime=arrived), instrument(), TradingDay="20261214",
                                now=NOW)
    assert (q["TradingDay"], q["ActionDay"], q["UpdateTime"]) == ("20261214", "20261212", kept)
    assert list(q)[-2:] == ["price_decs", "ins_class"]
