"""Instruments selected from the instrument table by product, exchange, class, option kind and
days to expiry, and instrument properties by id."""

import datetime

import polars as pl
import pytest

from quotes_helpers import Desk, instrument, option

TABLE = [
    instrument("cu2602", "SHFE", "cu", days=40),
    instrument("cu2601", "SHFE", "cu", days=10),
    instrument("cu2512", "SHFE", "cu", days=-1),                      # expired yesterday
    instrument("cu2603", "SHFE", "cu", days=70, InstLifePhase="0"),   # not started
    instrument("al2601", "SHFE", "al", days=0),                       # expires today
    instrument("m2601", "DCE", "m", days=20),
    instrument("SP m2601&m2605", "DCE", "SP", cls="3", days=20),
    option("cu2601C80000", "SHFE", "cu_o", "cu2601", "1", 80000.0, days=10),
    option("cu2601P80000", "SHFE", "cu_o", "cu2601", "2", 80000.0, days=10),
    option("cu2602C80000", "SHFE", "cu_o", "cu2602", "1", 80000.0, days=40),
    option("m2601-C-2900", "DCE", "m_o", "m2601", "1", 2900.0, days=20),
    option("IO2601-C-4000", "CFFEX", "IO", "IF2601", "1", 4000.0, days=20),
    option("IO2601-P-4000", "CFFEX", "IO", "IF2601", "2", 4000.0, days=20, InstLifePhase="0"),
]


@pytest.fixture
def api(session, exchange):
    return Desk(session, exchange, instruments=TABLE).api


def ids(frame):
    return frame["InstrumentID"].to_list()


def test_nothing_asked_for_is_the_whole_table_as_it_stands(api):
    frame = api.get_symbols_info()
    assert frame.equals(api._ProductPropertyData)
    assert ids(frame) == [i["InstrumentID"] for i in TABLE]
    assert frame.schema["ExpireDate"] == pl.String


@pytest.mark.parametrize("kw, expected", [
    # The days to expiry filter on their own too: started instruments, in expiry order.
    (dict(max_expire_rest_days=15),
     ["al2601", "cu2601", "cu2601C80000", "cu2601P80000"]),
    (dict(min_expire_rest_days=25),
     ["cu2602", "cu2602C80000"]),
    (dict(ExchangeID="DCE"), ["m2601", "SP m2601&m2605", "m2601-C-2900"]),
    (dict(ProductID="cu"), ["cu2601", "cu2602"]),
    (dict(ProductID=["cu", "al"]), ["al2601", "cu2601", "cu2602"]),
    (dict(ProductClass="Future", OptionsType="CALL"), ["al2601", "cu2601", "m2601", "cu2602"]),
    (dict(ProductClass="Combination"), ["SP m2601&m2605"]),
    (dict(ProductClass="Combination", OptionsType="PUT"), ["cu2601P80000"]),
    (dict(OptionsType="CALL"), ["cu2601C80000", "m2601-C-2900", "IO2601-C-4000", "cu2602C80000"]),
    # Options on the listed products' started futures.
    (dict(ProductClass="Option", ProductID="cu"), ["cu2601C80000", "cu2601P80000",
                                                   "cu2602C80000"]),
    # A listed option product: its options in any life phase ...
    (dict(ProductClass="Option", ProductID="IO"), ["IO2601-C-4000", "IO2601-P-4000"]),
    # ... but on the exchange asked for only.
    (dict(ProductClass="Option", ProductID="IO", ExchangeID="SHFE"), []),
    (dict(ProductClass="Option", ProductID="IO", ExchangeID="CFFEX", OptionsType="PUT"),
     ["IO2601-P-4000"]),
    (dict(ExchangeID="SHFE", min_expire_rest_days=5, max_expire_rest_days=0),
     ["cu2601", "cu2601C80000", "cu2601P80000", "cu2602", "cu2602C80000"]),
    (dict(ExchangeID="SHFE", max_expire_rest_days=30),
     ["al2601", "cu2601", "cu2601C80000", "cu2601P80000"]),
])
def test_selections(api, kw, expected):
    frame = api.get_symbols_info(**kw)
    assert sorted(ids(frame)) == sorted(expected)
    # Expiry order (equal dates in table order), the table's columns, ExpireDate as dates.
    assert frame["ExpireDate"].to_list() == sorted(frame["ExpireDate"].to_list())
    assert frame.columns == api._ProductPropertyData.columns
    if expected:
        assert frame.schema["ExpireDate"] == pl.Date
        assert frame["expire_rest_days"].min() >= kw.get("min_expire_rest_days", 0)


def test_a_selection_of_nothing_keeps_the_table_columns(api):
    frame = api.get_symbols_info("zz")
    assert frame.height == 0 and frame.columns == api._ProductPropertyData.columns


def test_dates_of_a_selection(api):
    frame = api.get_symbols_info("cu")
    assert frame["ExpireDate"][0] == datetime.date.today() + datetime.timedelta(days=10)


def test_symbol_info_by_id_and_by_list(api):
    rec = api.get_symbol_info("cu2601")
    assert rec == api._ProductPropertyDict["cu2601"] and rec["expire_rest_days"] == 10
    with pytest.raises(KeyError):
        api.get_symbol_info("zz9999")
    rows = api.get_symbol_info(["m2601", "zz9999", "cu2601"])
    # Table order, not the order asked in; the table's columns.
    assert [r["InstrumentID"] for r in rows] == ["cu2601", "m2601"]
    assert list(rows[0]) == api._ProductPropertyData.columns
    one = api.get_symbol_info("cu2601", to_dicts=False)
    assert isinstance(one, pl.DataFrame) and ids(one) == ["cu2601"]
    assert api.get_symbol_info("zz9999", False).height == 0


def test_the_request_channel_serves_the_instrument_queries(api):
    # The session's request channel: the dispatcher serves it once logged in.
    api._is_login = True
    api._Reqqueue.put({"reqfuncname": "get_symbols_info", "ReqID": 1, "ProductID": "cu",
                       "ExchangeID": "", "ProductClass": "", "OptionsType": "",
                       "min_expire_rest_days": 0, "max_expire_rest_days": 0})
    api._Reqqueue.put({"reqfuncname": "get_symbol_info", "ReqID": 2, "InstrumentID": "m2601",
                       "to_dicts": True})
    ans = api._Notify["ans_queue"]
    first, second = ans.get(timeout=5.0), ans.get(timeout=5.0)
    assert ids(first[1]) == ["cu2601", "cu2602"] and second[2]["InstrumentID"] == "m2601"
