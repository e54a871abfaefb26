"""The position record of a single instrument over books built from dicts: the sums over its
details, the mark price, the kind and rate fields, and the frozen volumes and commission merged
in last. No session, no exchange."""

import math

import pytest

from position_helpers import (EARLIER, KEYS, PROFITS, STRIKE_KEYS, TODAY, books, detail, details,
                              instrument, instruments, position, quote, same)

RB = instruments(instrument("rb2601"))


def worked_example(direction):
    """Two lots opened earlier at 100 (last settlement 103), one today at 106; quoted at 105."""
    return details(detail("rb2601", direction, 2, 100.0, EARLIER, 103.0, TradeID="1", Margin=20.0,
                          ExchMargin=15.0),
                   detail("rb2601", direction, 1, 106.0, TODAY, 103.0, TradeID="2", Margin=10.0,
                          ExchMargin=7.5))


@pytest.mark.parametrize("direction, side, other, profits", [
    ("0", "long", "short", (30.0, 90.0)),
    ("1", "short", "long", (-30.0, -90.0)),
    ("2", "short", "long", (-30.0, -90.0)),  # any direction but buy is short
])
def test_worked_example_and_its_short_twin(direction, side, other, profits):
    p = position(RB, "rb2601", details=worked_example(direction),
                 quotes={"rb2601": quote(105.0, 90.0, 110.0)})
    assert list(p) == KEYS
    assert (p[f"pos_{side}"], p[f"pos_{side}_today"], p[f"pos_{side}_his"]) == (3, 1, 2)
    assert (p[f"open_price_{side}"], p[f"position_price_{side}"]) == (102.0, 104.0)
    assert (p[f"position_profit_{side}"], p[f"float_profit_{side}"]) == profits
    assert (p["margin"], p["exch_margin"], p[f"margin_{side}"], p[f"margin_{other}"]) == (
        30.0, 22.5, 30.0, 0.0)
    assert (p[f"pos_{other}"], p[f"pos_{other}_today"], p[f"pos_{other}_his"]) == (0, 0, 0)
    assert all(math.isnan(p[k]) for k in (f"open_price_{other}", f"position_price_{other}",
                                          f"position_profit_{other}", f"float_profit_{other}"))


@pytest.mark.parametrize("book", [{}, details(detail("m2601", "0", 2, 50.0))],
                         ids=["empty detail book", "details of other instruments"])
def test_without_details_of_the_instrument_the_start_values_stand(book):
    p = position(RB, "rb2601", details=book, quotes={"rb2601": quote(105.0)},
                 margin={"rb2601": dict(LongMarginRatioByMoney=0.2, ShortMarginRatioByMoney=0.3)},
                 commission={"rb2601": dict(OpenRatioByVolume=2.0)})
    expected = dict.fromkeys(["pos_long", "pos_long_today", "pos_long_his", "pos_short",
                              "pos_short_today", "pos_short_his", "long_frozen_today",
                              "long_frozen_his", "short_frozen_today", "short_frozen_his"], 0)
    expected.update(margin=0.0, exch_margin=0.0, margin_long=0.0, margin_short=0.0,
                    margin_rate_long=0.2, margin_rate_short=0.3, margin_volume_long=0.0,
                    margin_volume_short=0.0, instrument_id="rb2601", exchange_id="SHFE",
                    InstrumentID="rb2601", ExchangeID="SHFE", ins_class="FUTURE",
                    OpenRatioByMoney=0.0, OpenRatioByVolume=2.0, CloseRatioByMoney=0.0,
                    CloseRatioByVolume=0.0, CloseTodayRatioByMoney=0.0,
                    CloseTodayRatioByVolume=0.0)
    assert list(p) == KEYS
    assert {k: p[k] for k in expected} == expected
    nan_keys = set(KEYS) - set(expected)
    assert all(math.isnan(p[k]) for k in nan_keys), nan_keys


def test_frozen_volumes_are_merged_in_place_in_every_outcome():
    frozen = dict(short_frozen_today=1, long_frozen_today=2, short_frozen_his=3, long_frozen_his=4)
    for book in ({}, worked_example("0")):
        p = books(RB, details=book).position("rb2601", frozen=frozen)["result"]
        assert list(p) == KEYS
        assert {k: p[k] for k in frozen} == frozen


@pytest.mark.parametrize("q, mark", [
    (quote(105.0, 90.0, 110.0, 99.0), 105.0),
    (quote(110.0, 90.0, 110.0, 99.0), 110.0),    # at the upper limit: still the last price
    (quote(90.0, 90.0, 110.0, 99.0), 90.0),      # at the lower limit
    (quote(111.0, 90.0, 110.0, 99.0), 99.0),     # past the limit: previous settlement
    (quote(math.nan, 90.0, 110.0, 99.0), 99.0),  # nothing traded yet
    (None, 101.0),                               # no quote: the first detail's settlement
])
def test_the_mark_price(q, mark):
    book = details(detail("rb2601", "1", 0, 100.0, LastSettlementPrice=101.0, TradeID="0"),
                   detail("rb2601", "0", 1, 100.0, LastSettlementPrice=102.0, TradeID="1"))
    p = position(RB, "rb2601", details=book, quotes={"rb2601": q} if q else {})
    # One earlier lot at last settlement 102: by date against 102, by trade against 100.
    assert (p["position_profit_long"], p["float_profit_long"]) == (
        (mark - 102.0) * 10, (mark - 100.0) * 10)


def test_details_without_lots_count_for_nothing():
    book = details(detail("rb2601", "0", 0, 100.0, Margin=5.0, ExchMargin=4.0),
                   detail("rb2601", "1", 0, 100.0, TradeID="2", Margin=5.0, ExchMargin=4.0))
    p = position(RB, "rb2601", details=book, quotes={"rb2601": quote(105.0)})
    assert (p["pos_long"], p["pos_short"], p["margin"], p["exch_margin"]) == (0, 0, 0.0, 0.0)
    assert all(math.isnan(p[k]) for k in PROFITS + ["open_price_long", "open_price_short"])


@pytest.mark.parametrize("exchange, lots", [("DCE", 2), ("GFEX", 2), ("SHFE", 3), ("CZCE", 3)])
def test_dalian_and_guangzhou_count_the_lots_still_open_in_time_order(exchange, lots):
    ins = instruments(instrument("x", ExchangeID=exchange))
    book = details(detail("x", "0", 3, 100.0, TimeFirstVolume=2, Margin=9.0),
                   # all of its lots already closed in time order, though Volume still shows one
                   detail("x", "0", 1, 100.0, TimeFirstVolume=0, TradeID="2", Margin=3.0))
    p = position(ins, "x", details=book)
    assert p["pos_long"] == lots + (0 if exchange in ("DCE", "GFEX") else 1)
    # The margin goes with the lots the exchange still holds (Volume), wherever they are counted.
    assert p["margin"] == 12.0


def test_details_of_combination_legs_count_in_their_instrument():
    book = details(detail("rb2601", "0", 2, 100.0), detail("rb2601", "0", 1, 100.0, TradeID="2",
                                                           TradeType="4"))
    assert position(RB, "rb2601", details=book)["pos_long"] == 3


# ---- kind and rate fields

OPTION = dict(OptionsType="1", StrikePrice=3000.0, ExchangeID="DCE")


@pytest.mark.parametrize("options_type, ins_class", [("1", "CALL"), (1, "CALL"), ("2", "PUT"),
                                                     (2, "PUT")])
def test_options_by_their_type(options_type, ins_class):
    ins = instruments(instrument("o", OptionsType=options_type, StrikePrice=3000.0))
    r = books(ins).position("o")
    p = r["result"]
    assert (p["ins_class"], p["strike_price"]) == (ins_class, 3000.0)
    assert list(p) == KEYS + STRIKE_KEYS
    assert r["lookups"] == ["trade_cost:o@3000.0", "option_commission:o"]


def test_an_option_asks_its_trade_cost_at_its_last_price_and_shows_no_margin_rates():
    ins = instruments(instrument("o", **OPTION))
    r = books(ins, quotes={"o": quote(35.0)},
              trade_costs={"o": dict(FixedMargin=300.0, MiniMargin=200.0)},
              option_commission={"o": dict(OpenRatioByVolume=1.5, CloseRatioByVolume=1.5,
                                           StrikeRatioByVolume=2.0)}).position("o")
    assert r["lookups"] == ["trade_cost:o@35.0", "option_commission:o"]
    p = r["result"]
    assert (p["margin_rate_long"], p["margin_rate_short"], p["margin_volume_long"],
            p["margin_volume_short"]) == (0.0, 0.0, 0.0, 0.0)
    assert (p["OpenRatioByVolume"], p["StrikeRatioByMoney"], p["StrikeRatioByVolume"]) == (
        1.5, 0.0, 2.0)


@pytest.mark.parametrize("rates, fields", [
    (dict(LongMarginRatioByMoney=0.1, ShortMarginRatioByMoney=0.1), (0.1, 0.1, 0.0, 0.0)),
    (dict(LongMarginRatioByVolume=5.0, ShortMarginRatioByVolume=6.0), (0.0, 0.0, 5.0, 6.0)),
    # the short side follows the long side's choice
    (dict(ShortMarginRatioByMoney=0.3), (0.1, 0.11, 0.0, 0.0)),
    (None, (0.1, 0.11, 0.0, 0.0)),  # no rates: the instrument's own ratios
])
def test_margin_rate_fields_by_money_and_volume_or_the_instruments_own(rates, fields):
    p = position(RB, "rb2601", margin={"rb2601": rates} if rates else {})
    assert (p["margin_rate_long"], p["margin_rate_short"], p["margin_volume_long"],
            p["margin_volume_short"]) == fields


def test_a_nan_rate_counts_as_a_rate():
    p = position(RB, "rb2601", margin={"rb2601": dict(LongMarginRatioByMoney=math.nan,
                                                      ShortMarginRatioByMoney=0.2)})
    assert math.isnan(p["margin_rate_long"]) and p["margin_rate_short"] == 0.2


def test_an_unknown_instrument_raises_before_any_lookup():
    b = books(RB)
    with pytest.raises(KeyError, match="zz"):
        b.position("zz")


@pytest.mark.parametrize("form, pos_short, margin", [
    ({}, 2, 3.0),
    (dict(buy_sell_only=True), 0, 3.0),
    (dict(margins_of_empty_details=True), 2, 10.0),
])
def test_forms_that_count_otherwise(form, pos_short, margin):
    book = details(detail("rb2601", "2", 2, 100.0, Margin=3.0),
                   detail("rb2601", "1", 0, 100.0, TradeID="2", Margin=7.0))
    p = books(RB, details=book).position("rb2601", **form)["result"]
    assert (p["pos_short"], p["margin"]) == (pos_short, margin)
    assert p["margin_short"] == (3.0 if pos_short else 0.0)


def test_results_are_new_records():
    b = books(RB, details=worked_example("0"))
    first, second = b.position("rb2601")["result"], b.position("rb2601")["result"]
    first["pos_long"] = 99
    assert second["pos_long"] == 3 and first is not second


def test_marking_a_cached_record_at_the_latest_quote():
    b = books(RB, details=worked_example("0"), quotes={"rb2601": quote(105.0, 90.0, 110.0)})
    cached = b.position("rb2601")["result"]
    assert b.mark("zz") == (False, None)
    b.cache("rb2601", dict(cached, position_profit_long=0.0, float_profit_long=0.0,
                           position_profit_short=1.0))
    marked, p = b.mark("rb2601")
    assert marked
    assert all(same(p[k], cached[k]) for k in KEYS)  # the profits at 105 again, the short NaN
    b.cache("ss2601", cached)                         # cached, but no instrument record
    assert b.mark("ss2601")[0] is False


def test_a_quote_past_its_limit_marks_the_cache_at_the_settlement_price():
    b = books(RB, details=worked_example("1"),
              quotes={"rb2601": quote(120.0, 90.0, 110.0, 104.0)})
    b.cache("rb2601", b.position("rb2601")["result"])
    _, p = b.mark("rb2601")
    assert (p["position_profit_short"], p["float_profit_short"]) == (0.0, -60.0)
