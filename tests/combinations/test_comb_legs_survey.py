"""The comb-leg query and the survey of combinable and splittable positions through the session
on the paper exchange: every leg of a combination finds it, a leg the front has answered for is
not asked again, and the survey lists the legs' volumes and the combined units."""

import pytest

from comb_account import SP, SP_NEXT
from live_session import log_text


def sends(api, leg):
    """How many comb-leg queries for leg the session has sent."""
    return sum(1 for line in log_text(api).splitlines()
               if " -组合腿信息查询:" in line and "收到响应" not in line
               and f"'LegInstrumentID': '{leg}'" in line)


def test_each_leg_finds_every_combination_it_belongs_to(start):
    api = start()
    assert api.qry_comb_leg({"LegInstrumentID": "a2405"}) == {SP}
    # SP's first record names a2405; a2409's own answer still finds it.
    i = {"LegInstrumentID": "a2409"}
    assert api.qry_comb_leg(i) == {SP, SP_NEXT}
    assert api._CombInstrumentIDs[SP]["LegInstrumentID"] == "a2405"
    assert (i["reqfuncname"], i["wait_return"]) == ("ReqQryCombLeg", True)
    assert api.qry_comb_leg({"LegInstrumentID": "a2405"}) == {SP}


def test_a_leg_of_no_combination_answers_none_and_logs_quietly(start, capsys):
    api = start()
    capsys.readouterr()
    assert api.qry_comb_leg({"LegInstrumentID": "b2405"}) is None
    assert " -查询组合腿信息失败,参数:{" in log_text(api)
    assert "查询组合腿信息失败" not in capsys.readouterr().out


def test_a_request_without_its_leg_raises(start):
    with pytest.raises(KeyError):
        start().qry_comb_leg({})


def test_the_survey_lists_held_legs_once_and_asks_each_leg_once(start):
    api = start()
    got = api.qry_symbol_comb_uncomb()
    assert got == {
        "symbol_combs": {"DCE": {SP: {"a2405": {"pos_long": 3, "pos_short": 0},
                                      "a2409": {"pos_long": 0, "pos_short": 3}}}},
        "symbol_uncombs": {"DCE": {}}}
    assert list(got) == ["symbol_combs", "symbol_uncombs"]
    assert [sends(api, leg) for leg in ("a2405", "a2409", "b2405")] == [1, 1, 1]
    # A second survey asks nothing: each held leg's query was answered, b2405's with nothing.
    assert api.qry_symbol_comb_uncomb("DCE") == got
    assert [sends(api, leg) for leg in ("a2405", "a2409", "b2405")] == [1, 1, 1]


def test_the_survey_shows_combined_units_and_the_plain_rest(start):
    api = start()
    assert api.insert_comb_action(dict(InstrumentID=SP, ExchangeID="DCE", Volume=2,
                                       Direction="Buy", CombDirection="Comb",
                                       HedgeFlag="1")) is True
    got = api.qry_symbol_comb_uncomb(["DCE", "DCE"])
    assert got["symbol_uncombs"] == {"DCE": {SP: {"pos_long": 2, "pos_short": 0}}}
    # Only the plain lots count: the combination's own leg details are of type "4".
    assert got["symbol_combs"]["DCE"][SP] == {"a2405": {"pos_long": 1, "pos_short": 0},
                                              "a2409": {"pos_long": 0, "pos_short": 1}}


@pytest.mark.parametrize("ExchangeID, expected", [
    ("CZCE", {"CZCE": {}}),
    (["SHFE", "CZCE"], {"SHFE": {}, "CZCE": {}}),
    ([], {}),
])
def test_exchanges_where_nothing_is_held(start, ExchangeID, expected):
    api = start()
    got = api.qry_symbol_comb_uncomb(ExchangeID)
    assert got == {"symbol_combs": expected, "symbol_uncombs": expected}
    assert sends(api, "a2405") == 0


def test_served_from_the_request_channel(start):
    api = start()
    answers = api._Notify["ans_queue"]
    api._Reqqueue.put({"reqfuncname": "qry_comb_leg", "ReqID": 1, "LegInstrumentID": "a2501"})
    assert answers.get(timeout=5.0) == {1: {SP_NEXT}, "return": True}
    api._Reqqueue.put({"reqfuncname": "qry_symbol_comb_uncomb", "ReqID": 2, "ExchangeID": "DCE"})
    got = answers.get(timeout=5.0)[2]
    assert list(got["symbol_combs"]["DCE"]) == [SP]
