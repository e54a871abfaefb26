"""Spread positions over books built from dicts: the paired combination details priced at the
spread's bid and ask, the broker's positions of an unlisted spread, the spread's rates and class,
and its best prices from the legs' quotes."""

import math

import pytest

from velmora.libs._coretest import positions as P

from position_helpers import (KEYS, PROFITS, STRIKE_KEYS, TODAY, books, combination, detail,
                              details, instrument, instruments, position, quote, same)

SP = "SP a2601&a2605"
INS = instruments(instrument("a2601", ExchangeID="DCE"), instrument("a2605", ExchangeID="DCE"),
                  instrument(SP, ExchangeID="DCE"))


def legs_quoted(bid1=math.nan, ask1=math.nan, bid2=math.nan, ask2=math.nan):
    return {"a2601": quote(BidPrice1=bid1, AskPrice1=ask1),
            "a2605": quote(BidPrice1=bid2, AskPrice1=ask2)}


def held(*combinations, extra=()):
    """(combination details, detail book) of the given combinations."""
    combine, backing = {}, list(extra)
    for c, b in combinations:
        combine.update(c)
        backing += b
    return combine, details(*backing)


def spread_position(*combinations, ins=INS, spread=SP, quotes=None, **kw):
    combine, book = held(*combinations)
    return position(ins, spread, combine_details=combine, details=book,
                    quotes=legs_quoted(bid1=102.0, ask2=90.0) if quotes is None else quotes, **kw)


LONG = combination(SP, "31", [("a2601", "0", 2, 100.0, 102.0, 50.0),
                              ("a2605", "1", 2, 90.0, 91.0, 30.0)])
SHORT_TODAY = combination(SP, "32", [("a2601", "1", 1, 100.0, 101.0, 20.0),
                                     ("a2605", "0", 1, 90.0, 92.0, 10.0)], OpenDate=TODAY)


def test_a_long_spread_of_opposite_legs_opened_earlier():
    # Leg two's record counts on the side of its leg one (long), not on that of its own sale.
    p = spread_position(LONG)  # bid: 102 - 90
    assert list(p) == KEYS
    assert (p["pos_long"], p["pos_long_today"], p["pos_long_his"], p["pos_short"]) == (2, 0, 2, 0)
    assert (p["open_price_long"], p["position_price_long"]) == (10.0, 11.0)
    assert (p["position_profit_long"], p["float_profit_long"]) == (20.0, 40.0)
    assert (p["margin"], p["margin_long"], p["margin_short"], p["exch_margin"]) == (
        80.0, 80.0, 0.0, 40.0)
    assert (p["ins_class"], p["exchange_id"], p["InstrumentID"]) == ("COMB", "DCE", SP)
    assert math.isnan(p["strike_price"])


def test_a_short_spread_opened_today_at_the_ask():
    p = spread_position(SHORT_TODAY, quotes=legs_quoted(ask1=103.0, bid2=90.0))  # ask: 13
    assert (p["pos_short"], p["pos_short_today"], p["pos_short_his"]) == (1, 1, 0)
    assert (p["open_price_short"], p["position_price_short"]) == (10.0, 10.0)
    assert (p["position_profit_short"], p["float_profit_short"]) == (-30.0, -30.0)


def test_combinations_add_up_on_the_side_of_their_own_leg_one():
    p = spread_position(LONG, SHORT_TODAY, quotes=legs_quoted(102.0, 103.0, 90.0, 90.0))
    assert (p["pos_long"], p["pos_short"], p["pos_short_today"]) == (2, 1, 1)
    assert (p["margin_long"], p["margin_short"], p["margin"]) == (80.0, 30.0, 110.0)
    assert (p["float_profit_long"], p["float_profit_short"]) == (40.0, -30.0)


def test_legs_of_one_direction_add_their_prices():
    same_way = combination(SP, "33", [("a2601", "0", 1, 100.0, 100.0, 0.0),
                                      ("a2605", "0", 1, 90.0, 90.0, 0.0)])
    assert spread_position(same_way)["open_price_long"] == 190.0


def test_records_without_their_leg_detail_are_left_out_margins_included():
    c, b = LONG
    p = spread_position((c, [d for d in b if d["InstrumentID"] == "a2601"]), SHORT_TODAY)
    # the first combination lost its leg two: it cannot be read whole and counts for nothing
    assert (p["pos_long"], p["pos_short"], p["margin"]) == (0, 1, 30.0)


def test_an_unlisted_spread_has_lots_and_margins_but_no_prices():
    ins = {k: v for k, v in INS.items() if k != SP}
    p = spread_position(LONG, ins=ins)
    assert (p["pos_long"], p["margin_long"]) == (2, 80.0)
    assert all(math.isnan(p[k]) for k in PROFITS + ["open_price_long", "position_price_long"])


@pytest.mark.parametrize("quotes, long_nan, short_nan", [
    (legs_quoted(102.0, 103.0, 90.0, 90.0), False, False),
    ({"a2601": quote(BidPrice1=102.0, AskPrice1=103.0)}, True, True),   # leg two not quoted
    (legs_quoted(102.0, 103.0, math.nan, 90.0), False, True),           # leg two without a bid
    (dict(legs_quoted(102.0, 103.0, 90.0, 90.0),                        # leg one's bid past its
          a2601=quote(BidPrice1=102.0, AskPrice1=103.0, UpperLimitPrice=102.5)), False, True),
])
def test_a_side_without_its_spread_price_has_no_profits(quotes, long_nan, short_nan):
    p = spread_position(LONG, SHORT_TODAY, quotes=quotes)
    assert p["open_price_long"] == 10.0 and p["open_price_short"] == 10.0
    assert math.isnan(p["float_profit_long"]) == long_nan
    assert math.isnan(p["position_profit_short"]) == short_nan


def test_legs_of_different_sizes_count_each_at_its_own():
    # One lot bought of a 100-unit leg at 2000 and sold of a 60-unit leg at 1500; marked at the
    # first leg's bid 2100 and the second's ask 1400: 100 x 100 earned on the first leg and
    # 100 x 60 on the second.
    ins = instruments(instrument("j2601", 100, "DCE"), instrument("jm2601", 60, "DCE"),
                      instrument("SP j2601&jm2601", 100, "DCE"))
    held_ = combination("SP j2601&jm2601", "41", [("j2601", "0", 1, 2000.0, 2000.0, 0.0),
                                                  ("jm2601", "1", 1, 1500.0, 1500.0, 0.0)])
    quotes = {"j2601": quote(BidPrice1=2100.0), "jm2601": quote(AskPrice1=1400.0)}
    combine, book = held(held_)
    b = books(ins, combine_details=combine, details=book, quotes=quotes)
    p = b.position("SP j2601&jm2601")["result"]
    assert p["open_price_long"] == pytest.approx(2000.0 - 1500.0 * 0.6)
    assert p["float_profit_long"] == pytest.approx(16000.0)
    # the quote thread's marking agrees
    b.cache("SP j2601&jm2601", dict(p, float_profit_long=0.0))
    assert b.mark("SP j2601&jm2601")[1]["float_profit_long"] == pytest.approx(16000.0)


BROKER = {
    "SP a2601&a26052": dict(InstrumentID=SP, PosiDirection="2", Position=3, TodayPosition=1,
                            UseMargin=300.0, ExchangeMargin=250.0),
    "SP a2601&a26053": dict(InstrumentID=SP, PosiDirection="3", Position=1, UseMargin=100.0,
                            ExchangeMargin=80.0),
    "SP a2601&a2605x": dict(InstrumentID=SP, PosiDirection="1", Position=5, UseMargin=7.0,
                            ExchangeMargin=1.0),
}


def test_an_unlisted_spread_without_paired_records_takes_the_brokers_positions():
    ins = {k: v for k, v in INS.items() if k != SP}
    p = position(ins, SP, broker=BROKER, details=details(detail("a2601", "0", 1, 1.0)))
    assert (p["pos_long"], p["pos_long_today"], p["pos_long_his"]) == (3, 1, 2)
    assert (p["pos_short"], p["pos_short_today"], p["pos_short_his"]) == (1, 0, 1)
    assert (p["margin_long"], p["margin_short"], p["margin"], p["exch_margin"]) == (
        300.0, 100.0, 400.0, 331.0)
    assert all(math.isnan(p[k]) for k in PROFITS + ["open_price_long", "open_price_short"])


@pytest.mark.parametrize("listed, book", [(True, details(detail("a2601", "0", 1, 1.0))),
                                          (False, {})],
                         ids=["listed spread", "no detail at all"])
def test_the_broker_positions_are_not_read(listed, book):
    ins = INS if listed else {k: v for k, v in INS.items() if k != SP}
    p = position(ins, SP, broker=BROKER, details=book)
    assert (p["pos_long"], p["pos_short"], p["margin"], p["exch_margin"]) == (0, 0, 0.0, 0.0)


# ---- kind and rates

OPTION_LEG = instrument("a2601-C-4000", ExchangeID="DCE", OptionsType="1", StrikePrice=4000.0,
                        LongMarginRatio=0.2, ShortMarginRatio=0.25)


@pytest.mark.parametrize("legs, lookups, margin_fields", [
    (("a2601", "a2605"), ["margin:a2601", "commission:a2601", "margin:a2605",
                          "commission:a2605"], (0.5, 0.6, 0.0, 0.0)),
    (("a2601", "a2601-C-4000"), ["commission:a2601"], (0.1, 0.11, 0.0, 0.0)),
    (("a2601-C-4000", "a2601"), ["option_commission:a2601-C-4000"], (0.2, 0.25, 0.0, 0.0)),
])
def test_a_spreads_rates_are_leg_ones(legs, lookups, margin_fields):
    spread = f"SP {legs[0]}&{legs[1]}"
    ins = dict(INS, **instruments(OPTION_LEG))
    r = books(ins, margin={"a2601": dict(LongMarginRatioByMoney=0.5, ShortMarginRatioByMoney=0.6)},
              ).position(spread)
    assert r["lookups"] == lookups
    p = r["result"]
    assert (p["ins_class"], p["exchange_id"]) == ("COMB", "DCE") and math.isnan(p["strike_price"])
    assert (p["margin_rate_long"], p["margin_rate_short"], p["margin_volume_long"],
            p["margin_volume_short"]) == margin_fields
    assert list(p) == KEYS + (STRIKE_KEYS if legs[0] == "a2601-C-4000" else [])


@pytest.mark.parametrize("leg1, ins_class, strike", [("a2601", "FUTURE", math.nan),
                                                     ("a2601-C-4000", "CALL", 4000.0)])
def test_a_backtest_classes_a_spread_as_its_leg_one(leg1, ins_class, strike):
    ins = dict(INS, **instruments(OPTION_LEG))
    r = books(ins).position(f"{leg1}&a2605", spread_class="LegOne")
    assert r["lookups"] == [f"margin:{leg1}", f"commission:{leg1}", "margin:a2605",
                            "commission:a2605"]
    assert r["result"]["ins_class"] == ins_class
    assert same(r["result"]["strike_price"], strike)


@pytest.mark.parametrize("spread, error", [("SP a2601&a2605&a2609", ValueError),
                                           ("SP a2601&zz", KeyError), ("SP zz&a2605", KeyError)])
def test_malformed_spreads_and_unknown_legs_raise_before_any_lookup(spread, error):
    with pytest.raises(error):
        books(INS).position(spread)


def test_marking_a_cached_spread_needs_both_legs_quoted():
    combine, book = held(LONG)
    b = books(INS, combine_details=combine, details=book,
              quotes={"a2601": quote(BidPrice1=102.0)})
    p = b.position(SP)["result"]
    assert math.isnan(p["float_profit_long"])
    b.cache(SP, dict(p, float_profit_long=1.0))
    marked, after = b.mark(SP)
    assert marked and after["float_profit_long"] == 1.0


# ---- the spread's best prices

@pytest.mark.parametrize("leg1, leg2, bid, ask", [
    (dict(AskPrice1=512.0, BidPrice1=510.0), dict(AskPrice1=490.0, BidPrice1=488.0), 20.0, 24.0),
    (dict(AskPrice1=550.0, BidPrice1=450.0), dict(AskPrice1=550.0, BidPrice1=450.0), -100.0,
     100.0),                                                               # bounds included
    (dict(AskPrice1=551.0, BidPrice1=510.0), dict(AskPrice1=490.0, BidPrice1=488.0), 20.0,
     math.nan),                                                            # past leg one's limit
    (dict(AskPrice1=512.0, BidPrice1=math.nan), dict(AskPrice1=490.0, BidPrice1=488.0),
     math.nan, 24.0),                                                      # an empty level
])
def test_the_spreads_best_prices(leg1, leg2, bid, ask):
    limits = dict(LowerLimitPrice=450.0, UpperLimitPrice=550.0)
    got = P.spread_quote(dict(leg1, **limits), dict(leg2, **limits))
    assert [g == e or (math.isnan(g) and math.isnan(e)) for g, e in zip(got, (bid, ask))] == [
        True, True]
