"""Query answers: one callback per record with bIsLast on the last, or one
callback without record when there is nothing."""

import time

import pytest

import velmora.libs.thosttraderapi as td

from paper_helpers import DAY, INSTRUMENTS, tick
from paper_helpers import BROKER, USER, answers, next_event, no_event

OPEN_DETAILS = [
    dict(InstrumentID="rb2601", ExchangeID="SHFE", Direction="0", OpenDate="20261211",
         TradeID="   1", Volume=2, OpenPrice=3400.0, LastSettlementPrice=3450.0),
    dict(InstrumentID="m2601", ExchangeID="DCE", Direction="1", OpenDate="20261211",
         TradeID="   2", Volume=3, OpenPrice=2800.0, LastSettlementPrice=2790.0),
]


def ask(api, spi, request, record, callback, request_id=10):
    assert getattr(api, request)(record, request_id) == 0
    return answers(spi, callback)


def test_instruments_in_several_records(trader):
    api, spi = trader
    records, info = ask(api, spi, "ReqQryInstrument", td.CThostFtdcQryInstrumentField(),
                        "OnRspQryInstrument")
    assert [r["InstrumentID"] for r in records] == [i["InstrumentID"] for i in INSTRUMENTS]
    assert records[0]["VolumeMultiple"] == 10 and records[0]["ProductClass"] == "1"
    records, _ = ask(api, spi, "ReqQryInstrument",
                     td.CThostFtdcQryInstrumentField(ExchangeID="DCE"), "OnRspQryInstrument")
    assert [r["InstrumentID"] for r in records] == ["m2601"]


@pytest.mark.parametrize("request_name, record, callback", [
    ("ReqQryInvestorPosition", td.CThostFtdcQryInvestorPositionField(),
     "OnRspQryInvestorPosition"),
    ("ReqQryInvestorPositionDetail", td.CThostFtdcQryInvestorPositionDetailField(),
     "OnRspQryInvestorPositionDetail"),
    ("ReqQryInvestorPositionCombineDetail", td.CThostFtdcQryInvestorPositionCombineDetailField(),
     "OnRspQryInvestorPositionCombineDetail"),
    ("ReqQryOrder", td.CThostFtdcQryOrderField(), "OnRspQryOrder"),
    ("ReqQryTrade", td.CThostFtdcQryTradeField(), "OnRspQryTrade"),
    ("ReqQryDepthMarketData", td.CThostFtdcQryDepthMarketDataField(InstrumentID="rb2601"),
     "OnRspQryDepthMarketData"),
    ("ReqQryOptionInstrTradeCost", td.CThostFtdcQryOptionInstrTradeCostField(
        InstrumentID="rb2601"), "OnRspQryOptionInstrTradeCost"),
    ("ReqQrySettlementInfo", td.CThostFtdcQrySettlementInfoField(), "OnRspQrySettlementInfo"),
])
def test_empty_books_give_one_answer_without_record(trader, request_name, record, callback):
    api, spi = trader
    records, info = ask(api, spi, request_name, record, callback)
    assert (records, info) == ([None], None)


def test_position_details_positions_and_funds(exchange, trader):
    api, spi = trader
    exchange.load_position_details(USER, OPEN_DETAILS)
    exchange.publish(tick("rb2601", last=3460.0))
    details, _ = ask(api, spi, "ReqQryInvestorPositionDetail",
                     td.CThostFtdcQryInvestorPositionDetailField(),
                     "OnRspQryInvestorPositionDetail")
    assert [(d["InstrumentID"], d["Direction"], d["Volume"], d["TradeID"]) for d in details] == [
        ("rb2601", "0", 2, "   1"), ("m2601", "1", 3, "   2")]
    assert details[0]["BrokerID"] == BROKER and details[0]["InvestorID"] == USER
    # Loaded without it, the Dalian detail reports its open lots as TimeFirstVolume.
    assert [d["TimeFirstVolume"] for d in details] == [0, 3]
    # Earlier positions carry margin at the previous settlement price.
    assert details[0]["Margin"] == pytest.approx(0.1 * 3450 * 10 * 2)
    assert details[0]["PositionProfitByDate"] == pytest.approx((3460 - 3450) * 10 * 2)

    positions, _ = ask(api, spi, "ReqQryInvestorPosition",
                       td.CThostFtdcQryInvestorPositionField(), "OnRspQryInvestorPosition")
    keys = {(p["InstrumentID"], p["PosiDirection"], p["PositionDate"]): p for p in positions}
    # Shanghai keeps earlier positions apart ("2"); Dalian reports one record ("1").
    assert set(keys) == {("rb2601", "2", "2"), ("m2601", "3", "1")}
    rb = keys["rb2601", "2", "2"]
    assert (rb["Position"], rb["YdPosition"], rb["TodayPosition"]) == (2, 2, 0)
    assert rb["UseMargin"] == pytest.approx(details[0]["Margin"])

    only_m, _ = ask(api, spi, "ReqQryInvestorPosition",
                    td.CThostFtdcQryInvestorPositionField(InstrumentID="m2601"),
                    "OnRspQryInvestorPosition")
    assert [p["InstrumentID"] for p in only_m] == ["m2601"]

    (funds,), _ = ask(api, spi, "ReqQryTradingAccount", td.CThostFtdcQryTradingAccountField(),
                      "OnRspQryTradingAccount")
    margin = sum(d["Margin"] for d in details)
    assert funds["CurrMargin"] == pytest.approx(margin)
    assert funds["PositionProfit"] == pytest.approx(200.0)  # m2601 has no quote: unmarked
    assert funds["Balance"] == pytest.approx(1_000_000 + 200.0)
    # A gain not yet realised is not money to trade with.
    assert funds["Available"] == pytest.approx(funds["Balance"] - 200.0 - margin)
    assert (funds["TradingDay"], funds["AccountID"]) == (DAY, USER)


def test_rates_by_instrument_or_product(trader):
    api, spi = trader
    (rate,), _ = ask(api, spi, "ReqQryInstrumentMarginRate",
                     td.CThostFtdcQryInstrumentMarginRateField(InstrumentID="rb2601"),
                     "OnRspQryInstrumentMarginRate")
    assert (rate["InstrumentID"], rate["LongMarginRatioByMoney"], rate["InvestorID"]) == (
        "rb", 0.1, USER)
    (rate,), _ = ask(api, spi, "ReqQryInstrumentCommissionRate",
                     td.CThostFtdcQryInstrumentCommissionRateField(InstrumentID="m2601"),
                     "OnRspQryInstrumentCommissionRate")
    assert rate["OpenRatioByVolume"] == 1.5
    records, _ = ask(api, spi, "ReqQryInstrumentCommissionRate",
                     td.CThostFtdcQryInstrumentCommissionRateField(InstrumentID="IF2601"),
                     "OnRspQryInstrumentCommissionRate")
    assert records == [None]


def test_broker_parameters_and_quote_snapshot(exchange, trader):
    api, spi = trader
    (params,), _ = ask(api, spi, "ReqQryBrokerTradingParams",
                       td.CThostFtdcQryBrokerTradingParamsField(), "OnRspQryBrokerTradingParams")
    assert (params["BrokerID"], params["CurrencyID"]) == (BROKER, "CNY")
    exchange.publish(tick("rb2601", last=3501.0))
    (snap,), _ = ask(api, spi, "ReqQryDepthMarketData",
                     td.CThostFtdcQryDepthMarketDataField(InstrumentID="rb2601"),
                     "OnRspQryDepthMarketData")
    assert (snap["LastPrice"], snap["TradingDay"], snap["UpdateTime"]) == (
        3501.0, DAY, "09:30:00")


def test_combination_details_and_legs(exchange, trader):
    api, spi = trader
    legs = [dict(InstrumentID=leg, ExchangeID="DCE", Direction=str(i), OpenDate="20261211",
                 TradeID=f"   {i + 5}") for i, leg in enumerate(["m2601", "m2605"])]
    exchange.load_position_details(USER, [dict(leg, Volume=1, OpenPrice=2800.0, TradeType="4")
                                          for leg in legs])
    exchange.load_combine_details(USER, [
        dict(leg, CombInstrumentID="SP m2601&m2605", LegID=i, ComTradeID="  7", TotalAmt=1)
        for i, leg in enumerate(legs)])
    exchange.load_comb_legs([dict(CombInstrumentID="SP m2601&m2605", LegInstrumentID="m2601",
                                  LegID=0, Direction="0", LegMultiple=1)])
    details, _ = ask(api, spi, "ReqQryInvestorPositionCombineDetail",
                     td.CThostFtdcQryInvestorPositionCombineDetailField(),
                     "OnRspQryInvestorPositionCombineDetail")
    assert [(d["InstrumentID"], d["LegID"]) for d in details] == [("m2601", 0), ("m2605", 1)]
    legs, _ = ask(api, spi, "ReqQryCombLeg",
                  td.CThostFtdcQryCombLegField(LegInstrumentID="m2601"), "OnRspQryCombLeg")
    assert legs[0]["CombInstrumentID"] == "SP m2601&m2605"


def test_combination_action_outside_the_simulated_exchanges_is_refused_clearly(trader):
    api, spi = trader
    api.ReqCombActionInsert(td.CThostFtdcInputCombActionField(InstrumentID="SP m2601&m2605"), 4)
    (rec,), info = answers(spi, "OnRspCombActionInsert")
    assert rec["InstrumentID"] == "SP m2601&m2605"
    assert info["ErrorID"] != 0 and "DCE, GFEX and CZCE only" in info["ErrorMsg"]


def test_delayed_and_withheld_answers(exchange, trader):
    api, spi = trader
    exchange.withhold_answer("ReqQryTradingAccount")
    exchange.delay_answer("ReqQryInstrument", 0.05)
    start = time.monotonic()
    api.ReqQryTradingAccount(td.CThostFtdcQryTradingAccountField(), 20)
    api.ReqQryInstrument(td.CThostFtdcQryInstrumentField(InstrumentID="m2601"), 21)
    api.ReqQryTrade(td.CThostFtdcQryTradeField(), 22)
    arrived = {}
    while len(arrived) < 2:
        name, (record, _, request_id, _) = next_event(spi)
        arrived[request_id] = (name, record, time.monotonic() - start)
    assert arrived[22][:2] == ("OnRspQryTrade", None)
    name, record, after = arrived[21]
    assert (name, record["InstrumentID"]) == ("OnRspQryInstrument", "m2601") and after >= 0.05
    # The withheld answer never comes: the next account query is answered alone.
    api.ReqQryTradingAccount(td.CThostFtdcQryTradingAccountField(), 23)
    (funds,), _ = answers(spi, "OnRspQryTradingAccount")
    assert funds["AccountID"] == USER


@pytest.mark.parametrize("delay", [float("inf"), 1e300])
def test_endless_delay_holds_back_only_that_answer(exchange, trader, delay):
    api, spi = trader
    exchange.delay_answer("ReqQryTrade", delay)
    api.ReqQryTrade(td.CThostFtdcQryTradeField(), 30)
    api.ReqQryTrade(td.CThostFtdcQryTradeField(), 31)
    name, (_, _, request_id, _) = next_event(spi)
    assert (name, request_id) == ("OnRspQryTrade", 31)
    assert no_event(spi)


def test_loaded_funds_and_unknown_account(exchange, trader):
    api, spi = trader
    exchange.load_funds(USER, dict(PreBalance=500_000.0, Deposit=10_000.0, Withdraw=2_000.0,
                                   CloseProfit=300.0, Commission=50.0))
    (funds,), _ = ask(api, spi, "ReqQryTradingAccount", td.CThostFtdcQryTradingAccountField(),
                      "OnRspQryTradingAccount")
    assert funds["Balance"] == pytest.approx(500_000 + 10_000 - 2_000 + 300 - 50)
    assert (funds["Available"], funds["BrokerID"]) == (funds["Balance"], BROKER)
    with pytest.raises(ValueError, match="no account nobody"):
        exchange.funds("nobody")


@pytest.mark.parametrize("records", [0, 1, 2, 100])
def test_a_cut_answer_stops_after_its_records_and_never_sends_its_last(exchange, trader,
                                                                        records):
    api, spi = trader
    exchange.cut_answer("ReqQryInstrument", records)
    for n in (40, 41):
        assert api.ReqQryInstrument(td.CThostFtdcQryInstrumentField(), n) == 0
    got = []
    while not got or got[-1][0] != 41 or not got[-1][2]:
        name, (record, _, n, last) = next_event(spi, "OnRspQryInstrument")
        got.append((n, record["InstrumentID"], last))
    ids = [i["InstrumentID"] for i in INSTRUMENTS]
    # However many records it may keep, the cut answer never sends its last; the next answer
    # is whole, right behind what the cut one sent.
    kept = ids[:min(records, len(ids) - 1)]
    assert got == ([(40, i, False) for i in kept] +
                   [(41, i, k == len(ids) - 1) for k, i in enumerate(ids)])


def test_a_cut_answer_takes_its_records_before_a_withheld_answer_is_held(exchange, trader):
    api, spi = trader
    exchange.cut_answer("ReqQryInstrument", 1)
    exchange.withhold_answer("ReqQryInstrument")
    assert api.ReqQryInstrument(td.CThostFtdcQryInstrumentField(), 50) == 0
    assert api.ReqQryTrade(td.CThostFtdcQryTradeField(), 51) == 0
    name, (_, _, n, _) = next_event(spi)
    assert (name, n) == ("OnRspQryTrade", 51)
    exchange.release_answers("ReqQryInstrument")
    name, (record, _, n, last) = next_event(spi, "OnRspQryInstrument")
    assert (n, record["InstrumentID"], last) == (50, INSTRUMENTS[0]["InstrumentID"], False)
    # Only the cut one's first record was held: the next answer comes whole.
    assert api.ReqQryInstrument(td.CThostFtdcQryInstrumentField(), 52) == 0
    name, (_, _, n, _) = next_event(spi, "OnRspQryInstrument")
    assert n == 52


def test_a_cut_needs_a_count_of_records(exchange):
    with pytest.raises(ValueError, match="records must not be negative"):
        exchange.cut_answer("ReqQryInstrument", -1)
