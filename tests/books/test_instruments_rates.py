"""Instrument answers, the instrument cache file, rate answers and combination legs."""

from datetime import date

import polars as pl
import pytest

from velmora.libs._coretest import books as hooks

from books_helpers import answer, csv_text, events, record, send_waiting, wait_for


def instrument(iid, product="rb", cls="1", options_type="\0", expire="", tick=1.0, **kw):
    return record("CThostFtdcInstrumentField", InstrumentID=iid, ProductID=product,
                  ProductClass=cls, OptionsType=options_type, ExpireDate=expire,
                  ExchangeID=kw.pop("ExchangeID", "SHFE"), PriceTick=tick, VolumeMultiple=10,
                  **kw)


def test_instrument_answers_fill_the_book_the_cache_file_and_the_event(quiet):
    today = date.today()
    expire = date(today.year + 1, 3, 15)
    answer(quiet, "OnRspQryInstrument", [
        instrument("rb2603", expire=expire.strftime("%Y%m%d")),
        instrument("io2603-C-4000", product="io", cls="2", options_type="1",
                   ExchangeID="CFFEX"),
        instrument("SP a&b", cls="3", ExchangeID="DCE"),
        instrument("x1", cls="6"),
    ])
    book = quiet._ProductPropertyDict
    rb = book["rb2603"]
    assert list(rb)[-4:] == ["expire_rest_days", "pre_expire_days",
                             "last_day_pre_expire_month", "ins_class"]
    assert rb["expire_rest_days"] == (expire - today).days
    assert rb["last_day_pre_expire_month"] == f"{today.year + 1}0228"
    assert [book[i].get("ins_class") for i in book] == ["FUTURE", "CALL", "COMB", None]
    assert book["io2603-C-4000"]["expire_rest_days"] == 0
    (event,) = events(quiet)
    assert event == {"instruments": {"rb2603", "io2603-C-4000", "SP a&b", "x1"}, "return": True}
    header = csv_text(quiet, "ProductProperty.csv").splitlines()[0].split(",")
    assert header[-4:] == ["expire_rest_days", "pre_expire_days", "last_day_pre_expire_month",
                           "ins_class"]
    assert quiet._ProductPropertyData["InstrumentID"].to_list() == list(book)


def test_a_known_instrument_keeps_its_rates_and_takes_the_new_values(quiet):
    answer(quiet, "OnRspQryInstrument", [instrument("rb2603", tick=1.0)])
    answer(quiet, "OnRspQryInstrumentMarginRate", [record(
        "CThostFtdcInstrumentMarginRateField", InstrumentID="rb2603",
        LongMarginRatioByMoney=0.1, ShortMarginRatioByMoney=0.11)])
    answer(quiet, "OnRspQryClassifiedInstrument", [instrument("rb2603", tick=2.0)])
    rb = quiet._ProductPropertyDict["rb2603"]
    assert rb["PriceTick"] == 2.0 and rb["LongMarginRatioByMoney"] == 0.1
    assert rb["ins_class"] == "FUTURE"
    header = csv_text(quiet, "ProductProperty.csv").splitlines()[0]
    assert "LongMarginRatioByMoney" in header and "OpenRatioByMoney" not in header


def test_rates_merge_into_an_instrument_or_every_instrument_of_a_product(quiet):
    answer(quiet, "OnRspQryInstrument", [
        instrument("rb", product="xx"), instrument("rb2603"), instrument("rb2605"),
        instrument("rb2603-C-3000", cls="2", options_type="1")])
    answer(quiet, "OnRspQryInstrumentMarginRate", [record(
        "CThostFtdcInstrumentMarginRateField", InstrumentID="rb", LongMarginRatioByMoney=0.2)])
    book = quiet._ProductPropertyDict
    assert book["rb"]["LongMarginRatioByMoney"] == 0.2
    assert "LongMarginRatioByMoney" not in book["rb2603"]
    answer(quiet, "OnRspQryOptionInstrCommRate", [record(
        "CThostFtdcOptionInstrCommRateField", InstrumentID="rb2603-C-3000",
        OpenRatioByMoney=0.5, StrikeRatioByMoney=0.7)])
    answer(quiet, "OnRspQryInstrumentCommissionRate", [record(
        "CThostFtdcInstrumentCommissionRateField", InstrumentID="rb", OpenRatioByMoney=0.3,
        CloseRatioByVolume=2.0)])
    book = quiet._ProductPropertyDict
    assert book["rb"]["OpenRatioByMoney"] == 0.3  # the instrument named rb only
    assert "OpenRatioByMoney" not in book["rb2603"] and "OpenRatioByMoney" not in book["rb2605"]
    option = book["rb2603-C-3000"]
    assert (option["OpenRatioByMoney"], option["StrikeRatioByMoney"]) == (0.5, 0.7)
    answer(quiet, "OnRspQryInstrumentCommissionRate", [record(
        "CThostFtdcInstrumentCommissionRateField", InstrumentID="xx", OpenRatioByMoney=0.4)])
    answer(quiet, "OnRspQryInstrumentCommissionRate", [record(
        "CThostFtdcInstrumentCommissionRateField", InstrumentID="rb2603-C-3000",
        OpenRatioByMoney=0.9)])
    option = quiet._ProductPropertyDict["rb2603-C-3000"]
    assert (option["OpenRatioByMoney"], option["StrikeRatioByMoney"]) == (0.9, 0.7)
    assert quiet._ProductPropertyDict["rb"]["OpenRatioByMoney"] == 0.4  # product xx


def waiting(api, name, **kw):
    return send_waiting(api, name, kw)


def test_rate_results_reach_a_waiting_caller_and_empty_answers_change_nothing(quiet):
    n = waiting(quiet, "ReqQryInstrumentMarginRate")
    answer(quiet, "OnRspQryInstrumentMarginRate", [record(
        "CThostFtdcInstrumentMarginRateField", InstrumentID="nothing",
        LongMarginRatioByMoney=0.12, ShortMarginRatioByVolume=3.0)], n=n)
    assert hooks.take_result(quiet, n, 1.0) == {
        "LongMarginRatioByMoney": 0.12, "ShortMarginRatioByMoney": 0.0,
        "LongMarginRatioByVolume": 0.0, "ShortMarginRatioByVolume": 3.0}
    n = waiting(quiet, "ReqQryOptionInstrCommRate")
    answer(quiet, "OnRspQryOptionInstrCommRate", [record(
        "CThostFtdcOptionInstrCommRateField", InstrumentID="x", OpenRatioByMoney=0.5,
        StrikeRatioByVolume=1.0)], n=n)
    result = hooks.take_result(quiet, n, 1.0)
    assert list(result)[-2:] == ["StrikeRatioByMoney", "StrikeRatioByVolume"]
    assert len(result) == 8 and result["OpenRatioByMoney"] == 0.5
    n = waiting(quiet, "ReqQryInstrumentMarginRate")
    answer(quiet, "OnRspQryInstrumentMarginRate", [], n=n)
    assert hooks.take_result(quiet, n, 0.05) is None
    assert quiet._ProductPropertyDict == {}
    n = waiting(quiet, "ReqQryInstrumentCommissionRate", no_back=True)
    answer(quiet, "OnRspQryInstrumentCommissionRate", [record(
        "CThostFtdcInstrumentCommissionRateField", InstrumentID="x")], n=n)
    assert hooks.take_result(quiet, n, 0.05) is None


def test_combination_legs_keep_the_first_record_of_each_combination(quiet):
    leg = "CThostFtdcCombLegField"
    answer(quiet, "OnRspQryCombLeg", [record(leg, CombInstrumentID="SP a&b", LegInstrumentID="a"),
                                     record(leg, CombInstrumentID="SP c&d", LegInstrumentID="c")])
    answer(quiet, "OnRspQryCombLeg", [record(leg, CombInstrumentID="SP a&b", LegInstrumentID="b")])
    legs = {k: v for k, v in quiet._CombInstrumentIDs.items() if not k.startswith("#")}
    assert {k: v["LegInstrumentID"] for k, v in legs.items()} == {"SP a&b": "a", "SP c&d": "c"}


def combine(com_trade, trade, leg, open_date="20261201", direction="0"):
    return record("CThostFtdcInvestorPositionCombineDetailField", ComTradeID=com_trade,
                  TradeID=trade, LegID=leg, OpenDate=open_date, Direction=direction,
                  CombInstrumentID="SP a&b", InstrumentID="ab"[leg])


def test_combination_details_raise_the_counter_and_are_written_in_number_order(quiet):
    answer(quiet, "OnRspQryInvestorPositionCombineDetail", [
        combine("      17", "     10", 0), combine("      17", "     10", 1),
        combine("9", "      9", 0), combine("5", "3", 0, open_date="20261202"),
        combine("9", "      9", 0, direction="1")])
    assert quiet._ComTradeID == 17
    assert len(quiet._PositionCombineDetailDict) == 4  # the same leg answered twice is one
    rows = pl.read_csv(quiet._logfile + "/positioncombine.csv",
                       schema_overrides={"TradeID": pl.String, "ComTradeID": pl.String})
    assert rows["TradeID"].to_list() == ["      9", "     10", "     10", "3"]
    assert rows["Direction"].to_list()[0] == 1  # the later answer of the same leg


def test_broker_positions_at_start_up_ask_for_the_held_instruments(session, exchange):
    from velmora import linkwell
    exchange.withhold_answer("ReqAuthenticate")
    sub = linkwell.ThreadChan()
    api = session(Subscribequeue=sub)
    assert wait_for(lambda: len(api._ReqID) == 1)  # connected: the books were emptied
    answer(api, "OnRspQryInstrument", [instrument("rb2603"), instrument("au2606")])
    pos = "CThostFtdcInvestorPositionField"
    answer(api, "OnRspQryInvestorPosition", [
        record(pos, InstrumentID="rb2603", PosiDirection="2", PositionDate="1", Position=3),
        record(pos, InstrumentID="rb2603", PosiDirection="3", PositionDate="2", Position=1),
        record(pos, InstrumentID="zz", PosiDirection="2", PositionDate="1"),
        record(pos, InstrumentID="rb2603", PosiDirection="2", PositionDate="1", Position=4)])
    assert list(api._PositionDict) == ["rb260321", "rb260332", "zz21"]
    assert api._PositionDict["rb260321"]["Position"] == 4
    assert sub.get(timeout=1.0) == {"Subscribe": ["rb2603"]}
    assert len(csv_text(api, "positions.csv").splitlines()) == 4


def test_broker_positions_after_login_rewrite_the_margins_of_the_cached_position(quiet):
    quiet._is_login = True
    quiet._Position = {"rb2603": {"InstrumentID": "rb2603", "pos_long": 3, "margin": 9.0},
                       "m2605": {"InstrumentID": "m2605", "margin": 9.0}}
    pos = "CThostFtdcInvestorPositionField"
    answer(quiet, "OnRspQryInvestorPosition", [
        record(pos, InstrumentID="rb2603", PosiDirection="2", PositionDate="1", UseMargin=100.0,
               ExchangeMargin=80.0),
        record(pos, InstrumentID="m2605", PosiDirection="2", PositionDate="1", UseMargin=7.0),
        record(pos, InstrumentID="rb2603", PosiDirection="3", PositionDate="2", UseMargin=40.0,
               ExchangeMargin=30.0)])
    cached = quiet._Position
    rb = cached["rb2603"]
    assert (rb["margin_long"], rb["margin_short"], rb["margin"], rb["exch_margin"]) == (
        100.0, 40.0, 140.0, 110.0)
    assert rb["pos_long"] == 3 and list(rb) == list(cached["m2605"])
    assert cached["m2605"]["margin"] == 9.0  # only the answered instrument is rewritten
    (event,) = events(quiet)
    assert repr(event) == repr({"pos": cached, "return": True})  # NaN prices included
