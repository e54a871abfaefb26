"""The two table forms of the position record on small books: the figures of the worked examples,
what each form counts, the spread by sums, the record's keys, and the failures."""

import math

import pytest

from table_books import (EARLIER, PROFITS, POSITION_KEYS, SPREAD, STRIKE_KEYS,
                         TABLE_POSITION_KEYS, TODAY, books, combination, detail, instrument,
                         instruments, quote)

RB = instruments(instrument("rb2601"))
FORMS = ["by_sums", "from_table"]


def record(b, form, InstrumentID):
    return getattr(b, form)(InstrumentID)["result"]


def worked_example(direction_today="0", direction_earlier="0"):
    return [detail("rb2601", direction_today, 2, 100.0, TODAY, 95.0, TradeID="1", Margin=20.0,
                   ExchMargin=18.0),
            detail("rb2601", direction_earlier, 3, 90.0, EARLIER, 95.0, TradeID="2",
                   Margin=30.0, ExchMargin=27.0),
            detail("rb2601", "1", 1, 110.0, TODAY, 95.0, TradeID="3", Margin=12.0,
                   ExchMargin=10.0)]


@pytest.mark.parametrize("form", FORMS)
def test_worked_example(form):
    p = record(books(RB, details=worked_example(), quotes={"rb2601": quote(101.0)}), form,
               "rb2601")
    assert (p["margin"], p["exch_margin"]) == (62.0, 55.0)
    assert (p["pos_long"], p["pos_long_today"], p["pos_long_his"], p["margin_long"]) == (
        5, 2, 3, 50.0)
    assert (p["open_price_long"], p["position_price_long"]) == (94.0, 97.0)
    assert (p["pos_short"], p["pos_short_today"], p["pos_short_his"], p["margin_short"]) == (
        1, 1, 0, 12.0)
    assert (p["open_price_short"], p["position_price_short"]) == (110.0, 110.0)
    # (101 - 97) x 5 lots x 10, (101 - 94) x 5 x 10; the short lot opened at 110.
    assert [p[k] for k in PROFITS] == [200.0, 350.0, 90.0, 90.0]


@pytest.mark.parametrize("form", FORMS)
def test_a_side_whose_lots_sum_to_nothing_keeps_its_start_values(form):
    rows = [detail("rb2601", "0", 0, 100.0, Margin=5.0, ExchMargin=4.0),
            detail("rb2601", "1", 2, 100.0, TradeID="2", Margin=7.0, ExchMargin=6.0)]
    p = record(books(RB, details=rows), form, "rb2601")
    assert (p["pos_long"], p["margin_long"], p["margin"], p["exch_margin"]) == (0, 0.0, 12.0, 10.0)
    assert all(math.isnan(p[k]) for k in ("open_price_long", "position_price_long",
                                          "position_profit_long", "float_profit_long"))
    assert (p["pos_short"], p["margin_short"]) == (2, 7.0)


@pytest.mark.parametrize("form, lots", [("by_sums", 3), ("from_table", 5)])
def test_dalian_lots_are_time_first_volume_by_sums_and_volume_in_the_table(form, lots):
    ins = instruments(instrument("m2601", ExchangeID="DCE"))
    p = record(books(ins, details=[detail("m2601", "0", 5, 100.0, TimeFirstVolume=3)]), form,
               "m2601")
    assert p["pos_long"] == lots


@pytest.mark.parametrize("form, q, mark", [
    ("by_sums", quote(111.0, 90.0, 110.0, 99.0), 99.0),  # past its limit: previous settlement
    ("from_table", quote(111.0, 90.0, 110.0, 99.0), 111.0),  # the table form takes it as it is
    ("by_sums", None, 102.0),  # no quote: the first detail's last settlement price
    ("from_table", None, 102.0),
])
def test_the_mark_price(form, q, mark):
    rows = [detail("rb2601", "0", 1, 100.0, LastSettlementPrice=102.0, TradeID="1"),
            detail("rb2601", "0", 1, 100.0, LastSettlementPrice=104.0, TradeID="2")]
    p = record(books(RB, details=rows, quotes={"rb2601": q} if q else {}), form, "rb2601")
    assert p["float_profit_long"] == (mark - 100.0) * 2 * 10


@pytest.mark.parametrize("form, keys", [("by_sums", POSITION_KEYS),
                                        ("from_table", TABLE_POSITION_KEYS)])
@pytest.mark.parametrize("rows", [[], [detail("m2601", "0", 1, 50.0)]],
                         ids=["no details", "details of another instrument"])
def test_without_rows_of_the_instrument_the_start_values_stand(form, keys, rows):
    orders = {"o": dict(InstrumentID="rb2601", OrderStatus="1", CombOffsetFlag="3",
                        Direction="1", VolumeTotal=2, ExchangeID="SHFE")}
    b = books(instruments(instrument("rb2601"), instrument("m2601")), details=rows,
              quotes={"rb2601": quote(105.0)}, orders=orders,
              margin={"rb2601": dict(LongMarginRatioByMoney=0.2, ShortMarginRatioByMoney=0.3)},
              commission={"rb2601": dict(OpenRatioByVolume=2.0)})
    p = record(b, form, "rb2601")
    assert list(p) == keys
    assert (p["pos_long"], p["pos_short"], p["margin"], p["margin_long"]) == (0, 0, 0.0, 0.0)
    assert all(math.isnan(p[k]) for k in PROFITS + ["open_price_long", "strike_price"])
    assert (p["margin_rate_long"], p["margin_rate_short"], p["ins_class"]) == (0.2, 0.3, "FUTURE")
    assert (p["long_frozen_today"], p["OpenRatioByVolume"]) == (2, 2.0)


@pytest.mark.parametrize("form, keys", [("by_sums", POSITION_KEYS),
                                        ("from_table", TABLE_POSITION_KEYS)])
def test_an_option_record_carries_its_exercise_rates_last(form, keys):
    ins = instruments(instrument("m2601-C-3000", ExchangeID="DCE", OptionsType="1",
                                 StrikePrice=3000.0))
    got = getattr(books(ins, quotes={"m2601-C-3000": quote(52.0)}), form)("m2601-C-3000")
    assert list(got["result"]) == keys + STRIKE_KEYS
    assert (got["result"]["ins_class"], got["result"]["strike_price"]) == ("CALL", 3000.0)
    # Its margin is asked at its latest price.
    assert got["lookups"] == ["trade_cost:m2601-C-3000@52.0", "option_commission:m2601-C-3000"]


@pytest.mark.parametrize("form", FORMS)
def test_a_lookup_without_rates_leaves_the_instruments_own_margin_ratios(form):
    p = record(books(RB), form, "rb2601")
    assert (p["margin_rate_long"], p["margin_rate_short"]) == (0.1, 0.11)
    assert (p["margin_volume_long"], p["margin_volume_short"]) == (0.0, 0.0)


def test_the_table_form_takes_a_by_money_rate_of_no_number_for_none():
    margin = {"rb2601": dict(LongMarginRatioByMoney=math.nan, ShortMarginRatioByMoney=math.nan,
                             LongMarginRatioByVolume=5.0, ShortMarginRatioByVolume=5.0)}
    p = record(books(RB, margin=margin), "from_table", "rb2601")
    assert (p["margin_rate_long"], p["margin_rate_short"]) == (0.1, 0.11)
    assert (p["margin_volume_long"], p["margin_volume_short"]) == (0.0, 0.0)


def test_the_table_form_values_a_spread_id_as_an_instrument_of_its_own():
    ins = instruments(instrument(SPREAD, ExchangeID="DCE"), instrument("m2601", ExchangeID="DCE"))
    got = books(ins, details=[detail("m2601", "0", 1, 50.0)]).from_table(SPREAD)
    assert got["lookups"] == [f"margin:{SPREAD}", f"commission:{SPREAD}"]
    assert (got["result"]["ins_class"], got["result"]["pos_long"]) == ("FUTURE", 0)


@pytest.mark.parametrize("form", FORMS)
def test_an_unknown_instrument_raises_before_any_lookup(form):
    with pytest.raises(KeyError, match="zz9"):
        record(books(RB), form, "zz9")


@pytest.mark.parametrize("form", FORMS)
def test_a_today_test_without_a_trading_day_raises(form):
    b = books(RB, details=worked_example(), TradingDay=None)
    with pytest.raises(AttributeError, match="TradingDay"):
        record(b, form, "rb2601")


def test_the_table_form_before_the_table_is_first_built_holds_nothing():
    p = record(books(RB, details=worked_example(), table_built=False), "from_table", "rb2601")
    assert (p["pos_long"], p["margin"]) == (0, 0.0)


@pytest.mark.parametrize("form", FORMS)
def test_only_an_opening_date_equal_to_the_trading_day_counts_as_today(form):
    p = record(books(RB, details=worked_example(), TradingDay="20991231"), form, "rb2601")
    assert (p["pos_long_today"], p["pos_long_his"], p["position_price_long"]) == (0, 5, 95.0)


# ---- a spread by sums over its combination details

LEGS = instruments(instrument("a", 10), instrument("b", 10), instrument("SP a&b", 10))


def spread_books(legs, OpenDate=TODAY, ins=LEGS, quoted=True, **kw):
    combine, backing = combination("SP a&b", "c1", legs, OpenDate)
    quotes = {"a": quote(360.0, 300.0, 400.0, BidPrice1=359.0, AskPrice1=361.0),
              "b": quote(306.0, 250.0, 350.0, BidPrice1=305.0, AskPrice1=307.0)}
    return books(ins, details=backing, combine_details=combine, quotes=quotes if quoted else {},
                 **kw)


LONG = [("a", "0", 2, 350.0, 349.0, 100.0), ("b", "1", 2, 300.0, 304.0, 100.0)]
SHORT = [("a", "1", 1, 351.0, 349.0, 100.0), ("b", "0", 1, 281.0, 304.0, 100.0)]


@pytest.mark.parametrize("legs, OpenDate, side, figures", [
    # bid 359 - 307 = 52: (52 - 50) x 2 x 10
    (LONG, TODAY, "long", (2, 2, 0, 50.0, 50.0, 40.0, 40.0)),
    (LONG, EARLIER, "long", (2, 0, 2, 50.0, 45.0, 140.0, 40.0)),
    # ask 361 - 305 = 56: (45 - 56) x 1 x 10, (70 - 56) x 1 x 10
    (SHORT, EARLIER, "short", (1, 0, 1, 70.0, 45.0, -110.0, 140.0)),
])
def test_spread_worked_examples(legs, OpenDate, side, figures):
    p = spread_books(legs, OpenDate).by_sums("SP a&b")["result"]
    assert tuple(p[k] for k in (f"pos_{side}", f"pos_{side}_today", f"pos_{side}_his",
                                f"open_price_{side}", f"position_price_{side}",
                                f"position_profit_{side}", f"float_profit_{side}")) == figures
    assert (p["margin"], p["exch_margin"], p[f"margin_{side}"]) == (200.0, 100.0, 200.0)
    other = "short" if side == "long" else "long"
    assert (p[f"pos_{other}"], p[f"margin_{other}"]) == (0, 0.0)
    assert (p["ins_class"], p["exchange_id"]) == ("FUTURE", "SHFE")


def test_a_spread_with_a_leg_unquoted_or_unlisted_has_no_profits():
    unquoted = spread_books(LONG, quoted=False).by_sums("SP a&b")["result"]
    assert (unquoted["open_price_long"], unquoted["pos_long"]) == (50.0, 2)
    assert all(math.isnan(unquoted[k]) for k in PROFITS)
    unlisted = spread_books(LONG, ins=instruments(instrument("a"), instrument("b")))
    p = unlisted.by_sums("SP a&b")["result"]
    assert (p["pos_long"], p["margin_long"]) == (2, 200.0)
    assert all(math.isnan(p[k]) for k in PROFITS + ["open_price_long", "position_price_long"])


@pytest.mark.parametrize("leg_a, leg_b, profit", [
    (10, 0, 40.0),       # leg one's contract size, whatever leg two's
    (0, 10, math.nan),   # leg one without one: no profits
])
def test_a_spreads_contract_size_is_its_first_legs(leg_a, leg_b, profit):
    ins = instruments(instrument("a", leg_a), instrument("b", leg_b), instrument("SP a&b", 10))
    p = spread_books(LONG, ins=ins).by_sums("SP a&b")["result"]
    assert same_number(p["position_profit_long"], profit)


def same_number(a, b):
    return (math.isnan(a) and math.isnan(b)) or a == b


def test_a_spread_whose_first_leg_is_an_option_takes_the_options_rates():
    ins = instruments(instrument("a-C-1", 10, "DCE", OptionsType="1", StrikePrice=1.0),
                      instrument("b", 10, "DCE"), instrument("SP a-C-1&b", 10, "DCE"))
    got = books(ins, quotes={"a-C-1": quote(3.5)},
                option_commission={"a-C-1": dict(OpenRatioByVolume=1.5,
                                                 StrikeRatioByVolume=0.5)}).by_sums("SP a-C-1&b")
    assert got["lookups"] == ["trade_cost:a-C-1@3.5", "option_commission:a-C-1"]
    p = got["result"]
    assert list(p) == POSITION_KEYS + STRIKE_KEYS
    assert (p["ins_class"], p["strike_price"], p["OpenRatioByVolume"], p["StrikeRatioByVolume"]) \
        == ("CALL", 1.0, 1.5, 0.5)


def test_a_spread_of_futures_asks_leg_twos_rates_too():
    got = spread_books(LONG).by_sums("SP a&b")
    assert got["lookups"] == ["margin:a", "commission:a", "margin:b", "commission:b"]


def test_a_spread_id_with_details_of_its_own_is_summed_as_an_instrument():
    b = books(LEGS, details=[detail("SP a&b", "0", 2, 50.0, TradeID="9")])
    p = b.by_sums("SP a&b")["result"]
    assert (p["pos_long"], p["open_price_long"]) == (2, 50.0)


def test_a_combination_detail_without_its_leg_detail_counts_nowhere():
    combine, backing = combination("SP a&b", "c1", LONG, TODAY)
    p = books(LEGS, details=backing[:1], combine_details=combine).by_sums("SP a&b")["result"]
    # Leg two's record is left out: leg one's lots at leg one's cost alone.
    assert (p["pos_long"], p["margin"], p["open_price_long"]) == (2, 100.0, 350.0)


def test_a_malformed_spread_id_raises():
    with pytest.raises(ValueError):
        books(LEGS).by_sums("SP a&b&c")
