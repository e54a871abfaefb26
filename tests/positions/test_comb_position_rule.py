"""A listed spread valued from its legs' single-leg details, over books built from dicts: the
units both legs cover, today's and earlier ones, the walks that price them, the floating profit
at the legs' quotes, and the spread's own class and rates."""

import math

import pytest

from velmora.libs._coretest import positions as P

from position_helpers import (KEYS, STRIKE_KEYS, TODAY, books, detail, details, instrument,
                              instruments, quote)

SP = "SP a2405&a2409"


def spread_books(*records, ExchangeID="SHFE", mult1=10, mult2=10, quotes=None, **kw):
    ins = instruments(instrument("a2405", VolumeMultiple=mult1, ExchangeID=ExchangeID),
                      instrument("a2409", VolumeMultiple=mult2, ExchangeID=ExchangeID),
                      instrument(SP, VolumeMultiple=0, ExchangeID=ExchangeID, ProductClass="3"))
    if quotes is None:
        quotes = {"a2405": quote(BidPrice1=101.0, AskPrice1=102.0),
                  "a2409": quote(BidPrice1=90.0, AskPrice1=91.0)}
    return books(ins, details=details(*records), quotes=quotes, **kw)


def comb(*records, best_price=True, **kw):
    return spread_books(*records, **kw).comb_position(SP, best_price)["result"]


# The worked example: leg one long 2 at 100 today and 3 at 98 earlier, leg two short 4 at 90.
EXAMPLE = [detail("a2405", "0", 2, 100.0, TODAY, TradeID="1"),
           detail("a2405", "0", 3, 98.0, TradeID="2"),
           detail("a2409", "1", 4, 90.0, TradeID="3")]


def nan(x):
    return isinstance(x, float) and math.isnan(x)


def same(a, b):
    return (nan(a) and nan(b)) or a == b


CASES = {
    # id: (details, options, (pos_long, today, his, open_price_long, float_profit_long))
    "worked example": (EXAMPLE, {}, (4, 0, 4, 8.5, 60.0)),
    "worked example, least favourable first": (EXAMPLE, {"best_price": False},
                                               (4, 0, 4, 9.0, 40.0)),
    # Leg one long 5, leg two short 3: the 3 cheapest of leg one's lots against leg two's 3.
    "leg one's walk stops inside a detail": (
        [detail("a2405", "0", 3, 100.0, TradeID="1"), detail("a2405", "0", 2, 95.0, TradeID="2"),
         detail("a2409", "1", 3, 90.0, TradeID="3")], {}, (3, 0, 3, 20.0 / 3, None)),
    "leg two's dearest short lots first": (
        [detail("a2405", "0", 2, 100.0, TradeID="1"), detail("a2409", "1", 1, 80.0, TradeID="2"),
         detail("a2409", "1", 2, 92.0, TradeID="3")], {}, (2, 0, 2, 8.0, None)),
    "today pairs only today's lots of both legs": (
        [detail("a2405", "0", 2, 100.0, TODAY, TradeID="1"),
         detail("a2405", "0", 3, 100.0, TradeID="2"),
         detail("a2409", "1", 1, 90.0, TODAY, TradeID="3"),
         detail("a2409", "1", 4, 90.0, TradeID="4")], {}, (5, 1, 4, 10.0, None)),
    "all of leg one today, all of leg two earlier": (
        [detail("a2405", "0", 2, 100.0, TODAY, TradeID="1"),
         detail("a2409", "1", 2, 90.0, TradeID="2")], {}, (2, 0, 2, 10.0, None)),
    # On DCE a detail's lots are its TimeFirstVolume: Volume without it counts nothing.
    "DCE counts TimeFirstVolume": (
        [detail("a2405", "0", 3, 100.0, TradeID="1", TimeFirstVolume=0),
         detail("a2405", "0", 0, 99.0, TradeID="2", TimeFirstVolume=2),
         detail("a2409", "1", 5, 90.0, TradeID="3", TimeFirstVolume=5)],
        {"ExchangeID": "DCE"}, (2, 0, 2, 9.0, None)),
    "elsewhere Volume, not TimeFirstVolume": (
        [detail("a2405", "0", 3, 100.0, TradeID="1", TimeFirstVolume=0),
         detail("a2405", "0", 0, 99.0, TradeID="2", TimeFirstVolume=2),
         detail("a2409", "1", 5, 90.0, TradeID="3", TimeFirstVolume=5)],
        {"ExchangeID": "SHFE"}, (3, 0, 3, 10.0, None)),
    "a leg quote without prices is no market": (
        EXAMPLE, {"quotes": {"a2405": quote(), "a2409": quote(BidPrice1=90.0, AskPrice1=91.0)}},
        (4, 0, 4, 8.5, math.nan)),
    "a crossed leg quote is no market": (
        EXAMPLE, {"quotes": {"a2405": quote(BidPrice1=102.0, AskPrice1=101.0),
                             "a2409": quote(BidPrice1=90.0, AskPrice1=91.0)}},
        (4, 0, 4, 8.5, math.nan)),
    "leg one locked at its upper limit": (
        EXAMPLE, {"quotes": {"a2405": quote(BidPrice1=110.0, UpperLimitPrice=110.0),
                             "a2409": quote(BidPrice1=90.0, AskPrice1=91.0)}},
        (4, 0, 4, 8.5, 420.0)),
    "leg two locked at its lower limit": (
        EXAMPLE, {"quotes": {"a2405": quote(BidPrice1=101.0, AskPrice1=102.0),
                             "a2409": quote(AskPrice1=80.0, LowerLimitPrice=80.0)}},
        (4, 0, 4, 8.5, 500.0)),
    "a leg without a quote": (EXAMPLE, {"quotes": {"a2409": quote(BidPrice1=90.0,
                                                                  AskPrice1=91.0)}},
                              (4, 0, 4, 8.5, math.nan)),
    "leg one without a contract size takes leg two's": (EXAMPLE, {"mult1": 0, "mult2": 5},
                                                        (4, 0, 4, 8.5, 30.0)),
    "both legs long: no unit": (
        [detail("a2405", "0", 2, 100.0, TradeID="1"), detail("a2409", "0", 2, 90.0, TradeID="2")],
        {}, (0, 0, 0, math.nan, math.nan)),
    "only leg one held": ([detail("a2405", "0", 2, 100.0, TradeID="1")], {},
                          (0, 0, 0, math.nan, math.nan)),
}


@pytest.mark.parametrize("records, options, expected", CASES.values(), ids=CASES.keys())
def test_long_units_from_the_legs(records, options, expected):
    p = comb(*records, **options)
    assert list(p) == KEYS
    got = (p["pos_long"], p["pos_long_today"], p["pos_long_his"], p["open_price_long"],
           p["float_profit_long"])
    for g, e in zip(got, expected):
        if e is not None:
            assert same(g, e) or (isinstance(e, float) and g == pytest.approx(e)), (got, expected)
    assert same(p["position_price_long"], p["open_price_long"])
    assert nan(p["position_profit_long"]) and nan(p["position_profit_short"])
    assert (p["margin"], p["exch_margin"], p["margin_long"], p["margin_short"]) == (0.0,) * 4
    assert (p["pos_short"], p["InstrumentID"], p["instrument_id"]) == (0, SP, SP)


def test_short_units_take_leg_one_dearest_against_leg_two_cheapest():
    records = [detail("a2405", "1", 1, 100.0, TradeID="1"), detail("a2405", "1", 1, 104.0,
                                                                     TradeID="2"),
               detail("a2409", "0", 1, 92.0, TODAY, TradeID="3"),
               detail("a2409", "0", 2, 90.0, TradeID="4")]
    quotes = {"a2405": quote(BidPrice1=109.0, AskPrice1=110.0),
              "a2409": quote(BidPrice1=90.0, AskPrice1=91.0)}
    p = comb(*records, quotes=quotes)
    assert (p["pos_short"], p["pos_short_today"], p["pos_short_his"]) == (2, 0, 2)
    assert p["open_price_short"] == p["position_price_short"] == (204.0 - 180.0) / 2
    # Marked at leg one's ask against leg two's bid, 110 - 90: the short units opened at 12 lose.
    assert p["float_profit_short"] == (12.0 - 20.0) * 2 * 10
    assert nan(p["open_price_long"]) and nan(p["float_profit_long"])
    worst = comb(*records, best_price=False)
    assert worst["open_price_short"] == (204.0 - 182.0) / 2


@pytest.mark.parametrize("ascending", [True, False])
def test_equal_opening_prices_keep_their_book_order(ascending):
    records = [detail("a2405", "0", 1, 100.0, TradeID="a"), detail("a2405", "0", 1, 99.0,
                                                                     TradeID="b"),
               detail("a2405", "0", 1, 100.0, TradeID="c"), detail("a2405", "0", 1, 99.0,
                                                                     TradeID="d")]
    expected = ["b", "d", "a", "c"] if ascending else ["a", "c", "b", "d"]
    assert P.by_open_price(records, ascending) == expected


def test_the_spread_takes_leg_one_rates_and_its_own_identity():
    b = spread_books(*EXAMPLE, ExchangeID="DCE", margin={
        "a2405": dict(LongMarginRatioByMoney=0.0, LongMarginRatioByVolume=0.0,
                      ShortMarginRatioByMoney=0.2, ShortMarginRatioByVolume=3.0)},
        commission={"a2405": dict(OpenRatioByMoney=0.001, CloseRatioByVolume=2.0)})
    got = b.comb_position(SP, True, {"long_frozen_today": 1, "long_frozen_his": 0,
                                     "short_frozen_today": 0, "short_frozen_his": 2})
    assert got["lookups"] == ["margin:a2405", "commission:a2405", "margin:a2409",
                              "commission:a2409"]
    r = got["result"]
    # The long ratios choose: both zero, so the instrument's own ratios and no per-lot margin.
    assert (r["margin_rate_long"], r["margin_rate_short"], r["margin_volume_long"],
            r["margin_volume_short"]) == (0.1, 0.11, 0.0, 0.0)
    assert (r["OpenRatioByMoney"], r["CloseRatioByVolume"]) == (0.001, 2.0)
    assert (r["long_frozen_today"], r["short_frozen_his"]) == (1, 2)
    assert (r["ins_class"], r["ExchangeID"], r["exchange_id"]) == ("COMB", "DCE", "DCE")
    assert nan(r["strike_price"])


def test_an_option_spread_takes_its_own_option_rates():
    call = "SPC m2405-C-3000&m2405-C-3100"
    ins = instruments(instrument("m2405-C-3000", ExchangeID="DCE", OptionsType="1"),
                      instrument("m2405-C-3100", ExchangeID="DCE", OptionsType="1"),
                      instrument(call, ExchangeID="DCE", OptionsType="1", StrikePrice=3000.0))
    b = books(ins, quotes={call: quote(LastPrice=12.5)},
              option_commission={call: dict(OpenRatioByVolume=1.5, StrikeRatioByVolume=0.5)})
    got = b.comb_position(call)
    r = got["result"]
    # The legs' rates are asked as for every listed combination, then the spread's own.
    assert got["lookups"] == ["margin:m2405-C-3000", "commission:m2405-C-3000",
                              "margin:m2405-C-3100", "commission:m2405-C-3100",
                              f"trade_cost:{call}@12.5", f"option_commission:{call}"]
    assert list(r) == KEYS + STRIKE_KEYS
    assert (r["ins_class"], r["strike_price"], r["OpenRatioByVolume"],
            r["StrikeRatioByVolume"]) == ("CALL", 3000.0, 1.5, 0.5)
    assert r["pos_long"] == r["pos_short"] == 0
