"""The close-matching order of trades, position details and combination details: oldest first,
trade numbers as integers, equal keys in their given order, the DCE/GFEX strategy priority, and
records that come back untouched."""

import copy

import pytest

from lookups_helpers import books

INSTRUMENTS = {"a2601": "DCE", "a2605": "DCE", "m2601": "DCE", "m2605": "DCE", "p2601": "GFEX",
               "p2605": "GFEX", "rb2601": "SHFE", "rb2605": "SHFE"}


def sort(records, mode, instruments=INSTRUMENTS):
    return books(instruments=instruments).sort_by_datetime_and_tradeid(records, mode)


def names(result):
    return [r["name"] for r in result]


def tr(name, tid, date="20261212", time="09:30:00"):
    return dict(name=name, TradeID=tid, TradeDate=date, TradeTime=time)


def pos(name, tid, day="20261212"):
    return dict(name=name, TradeID=tid, OpenDate=day)


def comb(name, comb_id, tid="1", com="1", day="20261212"):
    return dict(name=name, CombInstrumentID=comb_id, OpenDate=day, TradeID=tid, ComTradeID=com)


@pytest.mark.parametrize("mode, records, want", [
    ("trade", [tr("ten", "        10"), tr("nine", "9")], ["nine", "ten"]),
    ("trade", [tr("late", "1", time="09:30:01"), tr("early", "2")], ["early", "late"]),
    ("trade", [tr("day2", "1", date="20261213", time="09:00:00"),
               tr("day1", "2", date="20261212", time="14:00:00")], ["day1", "day2"]),
    ("trade", [tr("timed", "1", time="00:00:01"), tr("empty", "5", time=""),
               tr("none", "4", time=None)], ["none", "empty", "timed"]),
    ("trade", [tr("b", " 7"), tr("a", "7 "), tr("c", "  7")], ["b", "a", "c"]),  # stable
    ("pos", [pos("young", "1", "20261212"), pos("old", "99", "20261211")], ["old", "young"]),
    ("pos", [pos("12", "      12"), pos("3", "   3"), pos("3b", "3")], ["3", "3b", "12"]),
    # Dates given as whole numbers read by their digits.
    ("trade", [tr("day2", "1", date=20261213), tr("day1", "2", date=20261212)], ["day1", "day2"]),
    ("pos", [pos("young", "1", 20261212), pos("old", "99", "20261211")], ["old", "young"]),
    ("pos_combin", [comb("b", "SP a2601&a2605", "2", day=20261212),
                    comb("a", "SP a2601&a2605", "1", day=20261212)], ["a", "b"]),
    # DCE and GFEX: the exchange's unwinding order before time.
    ("pos_combin", [comb("sp", "SP a2601&a2605", day="20261201"),
                    comb("bfo", "BFO a2601&a2605", day="20261212")], ["bfo", "sp"]),
    ("pos_combin", [comb("same", "SP a2601&a2601"), comb("differ", "SP a2601&a2605")],
     ["differ", "same"]),
    ("pos_combin", [comb(code, f"{code} p2601&p2605") for code in
                    ["SPC", "SP", "STD", "XYZ", "BFO", "OPL", "STG", "BLS", "BES", "PRT"]],
     ["BFO", "BES", "STG", "STD", "PRT", "BLS", "OPL", "SPC", "SP", "XYZ"]),
    ("pos_combin", [comb("shfe", "BFO rb2601&rb2605", day="20261201"),
                    comb("other", "ZZZ a2601&a2605", day="20261202"),
                    comb("dce", "SP a2601&a2605", day="20261212")], ["dce", "shfe", "other"]),
    ("pos_combin", [comb("c3", "SP a2601&a2605", "2", "10"), comb("c2", "SP a2601&a2605", "2", "9"),
                    comb("c1", "SP a2601&a2605", "1", "11"),
                    comb("c0", "SP a2601&a2605", "5", "1", "20261211")], ["c0", "c1", "c2", "c3"]),
    (None, [comb("b", "SP a2601&a2605", "2"), comb("a", "SP a2601&a2605", "1")], ["a", "b"]),
    ("", [comb("b", "SP a2601&a2605", "2"), comb("a", "SP a2601&a2605", "1")], ["a", "b"]),
])
def test_close_matching_order(mode, records, want):
    before = copy.deepcopy(records)
    result = sort(records, mode)
    assert names(result) == want
    assert result is not records and records == before  # the caller's list keeps its order
    assert all(any(r is s for s in records) for r in result)  # the very records


def test_records_are_never_changed_to_sort_them():
    records = [tr("b", "2"), dict(tr("a", "1"), _TradeID="mine", _combined_dt=1)]
    before = copy.deepcopy(records)
    assert names(sort(iter(records), "trade")) == ["a", "b"]
    assert records == before


@pytest.mark.parametrize("mode", ["trade", "pos", "pos_combin"])
def test_an_empty_list_needs_no_instruments(mode):
    assert sort([], mode, instruments={}) == []
    assert sort((), mode, instruments={}) == []


@pytest.mark.parametrize("mode, record, error", [
    ("trade", dict(TradeDate="", TradeTime="09:00:00", TradeID="1"), ValueError),
    ("trade", dict(TradeDate="2026-12-12", TradeTime="09:00:00", TradeID="1"), ValueError),
    ("trade", dict(TradeDate="20261212", TradeTime="09:00:00", TradeID="  "), ValueError),
    ("trade", dict(TradeDate="20261212", TradeTime="09:00:00", TradeID="1a"), ValueError),
    ("trade", dict(TradeDate="20261212", TradeID="1"), KeyError),
    ("trade", dict(TradeDate=20261212.0, TradeTime="09:00:00", TradeID="1"), TypeError),
    ("pos", dict(OpenDate="", TradeID="1"), ValueError),
    ("pos", dict(TradeID="1"), KeyError),
    ("pos_combin", comb("x", "SPa2601&a2605"), ValueError),
    ("pos_combin", comb("x", "SP a2601 a2605"), ValueError),
    ("pos_combin", comb("x", "SP a2601&a2605&m2601"), ValueError),
    ("pos_combin", comb("x", "SP a2601&a2605", com=""), ValueError),
    # A second leg without an instrument record fails whatever the exchange would be.
    ("pos_combin", comb("x", "SP rb2601&zz2605"), KeyError),
])
def test_a_record_that_does_not_read_fails_the_sort(mode, record, error):
    good = {"trade": tr("g", "1"), "pos": pos("g", "1"),
            "pos_combin": comb("g", "SP a2601&a2605")}[mode]
    with pytest.raises(error):
        sort([good, record], mode)
