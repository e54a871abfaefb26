"""Valuation of position details and the broker margins of a position, on books built from
dicts: no session, no exchange."""

import math

import pytest

from velmora.libs import _coretest as c

INSTRUMENTS = {"rb2601": {"InstrumentID": "rb2601", "VolumeMultiple": 10},
               "io2601-C-4000": {"InstrumentID": "io2601-C-4000", "VolumeMultiple": 100,
                                 "OptionsType": "1"}}
TODAY = "20261212"


def detail(trade_id, direction="0", volume=2, open_date="20261201", ins="rb2601", **kw):
    return dict(dict(InstrumentID=ins, Direction=direction, Volume=volume, OpenPrice=3500.0,
                     OpenDate=open_date, TradeID=trade_id, SettlementPrice=3510.0,
                     LastSettlementPrice=3490.0), **kw)


def quote(last):
    return {"rb2601": {"InstrumentID": "rb2601", "LastPrice": last, "LowerLimitPrice": 3450.0,
                       "UpperLimitPrice": 3550.0}}


@pytest.mark.parametrize("direction, open_date, quotes, by_trade, by_date", [
    ("0", "20261201", quote(3520.0), 400.0, 600.0),
    ("1", "20261201", quote(3520.0), -400.0, -600.0),
    ("0", TODAY, quote(3520.0), 400.0, 400.0),           # opened today: from its open price
    ("0", "20261201", quote(3550.0), 1000.0, 1200.0),    # at the upper limit: still the last
    ("0", "20261201", quote(3600.0), 200.0, 400.0),      # past the limit: settlement price
    ("0", "20261201", quote(math.nan), 200.0, 400.0),    # nothing traded: settlement price
    ("0", "20261201", {}, 200.0, 400.0),                 # no quote
    ("2", "20261201", quote(3520.0), -400.0, -600.0),    # any other direction is short
])
def test_details_are_valued_at_the_last_price_within_its_limits(direction, open_date, quotes,
                                                                 by_trade, by_date):
    details = {"a": detail("1", direction, open_date=open_date)}
    total, book = c.ledger_value_details(details, INSTRUMENTS, quotes, TODAY)
    assert total == by_trade
    assert (book["a"]["PositionProfitByTrade"], book["a"]["PositionProfitByDate"]) == (
        by_trade, by_date)


def test_options_closed_and_unknown_details():
    details = {
        "long": detail("1"),
        "option": detail("2", volume=1, ins="io2601-C-4000", OpenPrice=50.0, SettlementPrice=60.0,
                         PositionProfitByTrade=7.0),
        "closed": detail("3", volume=0, PositionProfitByTrade=5.0),
        "unknown": detail("4", ins="zz9999", PositionProfitByTrade=6.0),
    }
    total, book = c.ledger_value_details(details, INSTRUMENTS, {}, TODAY)
    # The option counts in the total but keeps its own profit keys; a closed detail and one
    # of an unknown instrument count for nothing and are left as they were.
    assert total == 200.0 + 1000.0
    assert [book[k]["PositionProfitByTrade"] for k in details] == [200.0, 7.0, 5.0, 6.0]
    assert list(book) == list(details)


def test_broker_margins_are_summed_by_side_into_the_position():
    broker = {
        "rb26012": {"InstrumentID": "rb2601", "PosiDirection": "2", "UseMargin": 100.0,
                    "ExchangeMargin": 80.0},
        "rb26013": {"InstrumentID": "rb2601", "PosiDirection": "3", "UseMargin": 40.0,
                    "ExchangeMargin": 30.0},
        "rb26012b": {"InstrumentID": "rb2601", "PosiDirection": "2", "UseMargin": 1.5,
                     "ExchangeMargin": 1.0},
        "m26012": {"InstrumentID": "m2601", "PosiDirection": "2", "UseMargin": 999.0,
                   "ExchangeMargin": 999.0},
    }
    pos = c.ledger_broker_margins({"InstrumentID": "rb2601", "pos_long": 3, "margin": 7.0},
                                  broker, "rb2601")
    assert (pos["margin_long"], pos["margin_short"], pos["margin"], pos["exch_margin"]) == (
        101.5, 40.0, 141.5, 111.0)
    assert pos["pos_long"] == 3
    empty = c.ledger_broker_margins({"margin": 7.0}, {}, "rb2601")
    assert (empty["margin"], empty["margin_long"], empty["exch_margin"]) == (0.0, 0.0, 0.0)


def test_position_record_keys_and_start_values():
    pos = c.ledger_position_record({})
    assert len(pos) == 38
    assert list(pos)[:3] == ["pos_long", "pos_long_today", "pos_long_his"]
    assert list(pos)[26:32] == ["instrument_id", "exchange_id", "InstrumentID", "ExchangeID",
                                "ins_class", "strike_price"]
    assert list(pos)[-1] == "CloseTodayRatioByVolume"
    nan = [k for k, v in pos.items() if isinstance(v, float) and math.isnan(v)]
    assert nan == ["open_price_long", "position_price_long", "open_price_short",
                   "position_price_short", "position_profit_long", "float_profit_long",
                   "position_profit_short", "float_profit_short", "strike_price"]
    assert all(pos[k] == 0 and type(pos[k]) is int for k in ("pos_long", "short_frozen_his"))
    option = c.ledger_position_record({"StrikeRatioByMoney": 0.0001})
    assert list(option)[38:] == ["StrikeRatioByMoney", "StrikeRatioByVolume"]
    assert option["StrikeRatioByMoney"] == 0.0001
