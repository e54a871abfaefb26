"""The survey of combinable and splittable positions over books built from dicts: which details
count as held legs, which combination rows as units, and which legs still need a look-up."""

import pytest

from position_helpers import books, detail, details, instrument, instruments

SP = "SP a2405&a2409"
STD = "STD m2405-C-3000&m2405-P-3000"


def held(InstrumentID, Direction, Volume, ExchangeID="DCE", TradeType="0", TradeID="1"):
    d = detail(InstrumentID, Direction, Volume, 100.0, TradeID=TradeID, TradeType=TradeType)
    return dict(d, ExchangeID=ExchangeID)


def unit(CombInstrumentID, LegID, Direction, TotalAmt, ExchangeID="DCE", ComTradeID="1"):
    return {f"{ComTradeID}{LegID}": dict(CombInstrumentID=CombInstrumentID, LegID=LegID,
                                         Direction=Direction, TotalAmt=TotalAmt,
                                         ExchangeID=ExchangeID, ComTradeID=ComTradeID,
                                         TradeID=f"{ComTradeID}{LegID}")}


def survey(records, combined=None, legs=(), exchanges=("DCE",), answered=True):
    b = books(instruments(instrument("a2405")), details=details(*records),
              combine_details=combined or {})
    for comb, leg in legs:
        b.add_comb_leg(dict(CombInstrumentID=comb, LegInstrumentID=leg), answered)
    return b.survey(list(exchanges))


def pair(pos_long, pos_short):
    return {"pos_long": pos_long, "pos_short": pos_short}


CASES = {
    "opposite legs": ([held("a2405", "0", 2), held("a2409", "1", 2, TradeID="2")],
                      {SP: {"a2405": pair(2, 0), "a2409": pair(0, 2)}}),
    "same direction all the same": ([held("a2405", "0", 2), held("a2409", "0", 1, TradeID="2")],
                                    {SP: {"a2405": pair(2, 0), "a2409": pair(1, 0)}}),
    "a combination leg's detail is no held leg": (
        [held("a2405", "0", 2), held("a2409", "1", 2, TradeType="4", TradeID="2")], {}),
    "a detail without lots is no held leg": (
        [held("a2405", "0", 2), held("a2409", "1", 0, TradeID="2")], {}),
    "legs on different exchanges never pair": (
        [held("a2405", "0", 2), held("a2409", "1", 2, ExchangeID="CZCE", TradeID="2")], {}),
    "only the option legs of a straddle": (
        [held("m2405", "0", 5), held("m2405-C-3000", "0", 1, TradeID="2"),
         held("m2405-P-3000", "0", 1, TradeID="3")],
        {STD: {"m2405-C-3000": pair(1, 0), "m2405-P-3000": pair(1, 0)}}),
}


@pytest.mark.parametrize("records, combs", CASES.values(), ids=CASES.keys())
def test_combinable(records, combs):
    legs = [(SP, "a2405"), (SP, "a2409"), (STD, "m2405-C-3000"), (STD, "m2405-P-3000")]
    _, got = survey(records, legs=legs)
    assert got["symbol_combs"] == {"DCE": combs}


def test_splittable_counts_first_leg_rows_with_units():
    combined = {**unit(SP, 0, "0", 3), **unit(SP, 1, "1", 3), **unit(SP, 0, "1", 0, ComTradeID="2"),
                **unit(SP, 0, "1", 1, ComTradeID="3"), **unit(SP, 0, "0", 4, "CZCE", "4")}
    _, got = survey([], combined, exchanges=["DCE", "CZCE", "DCE"])
    assert got["symbol_uncombs"] == {"DCE": {SP: pair(3, 1)}, "CZCE": {SP: pair(4, 0)}}
    assert got["symbol_combs"] == {"DCE": {}, "CZCE": {}}


def test_only_legs_the_front_has_not_answered_for_are_looked_up():
    records = [held("a2405", "0", 2), held("a2409", "1", 2, TradeID="2"),
               held("b2405", "0", 1, TradeID="3")]
    todo, _ = survey(records, legs=[(SP, "a2405")])
    assert todo == ["a2409", "b2405"]
    todo, _ = survey(records, legs=[(SP, "a2405")], answered=False)
    assert todo == ["a2405", "a2409", "b2405"]
    # In book order, not by name.
    todo, _ = survey([held("b2405", "0", 1, TradeID="3"), held("a2405", "0", 2)])
    assert todo == ["b2405", "a2405"]
    todo, got = survey(records, exchanges=[])
    assert (todo, got) == ([], {"symbol_combs": {}, "symbol_uncombs": {}})
