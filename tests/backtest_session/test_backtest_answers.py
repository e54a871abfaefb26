"""The backtest's query-answer consumer, fed recorded answers through its router: the live
consumer over the backtest's books. Refused and empty answers, the login chain, and what each
answer does to the books and the book files."""

import json
import math
import os
import subprocess
import sys
import textwrap
from datetime import datetime

import pytest

from velmora.libs._coretest import books as coretest_books

from callbacks_kit import answer, info, log_text, outcome, record, send, sent, wait_for
from session_kit import INSTRUMENTS, Engine


@pytest.fixture
def bt(run):
    r = run(Engine([]))
    assert r.chans["ans_queue"].get(timeout=5) is True
    r.events()  # the start-up events
    return r


def csv_lines(api, name):
    with open(os.path.join(api._logfile, name), encoding="utf-8") as f:
        return f.read().splitlines()


# ---- the frame: refused and empty answers, the note after every answer

def test_a_refused_answer_is_logged_changes_no_book_and_its_note_carries_the_refusal(bt):
    api = bt.api
    order = record("CThostFtdcOrderField", FrontID=1, SessionID=2, OrderRef="3",
                   OrderStatus="3", InstrumentID="rb2610")
    note = answer(api, "OnRspQryOrder", [order], n=41, rsp_info=info(31, "查询过于频繁"),
                  reqoper="请求查询委托单")
    assert note == {"nRequestID": 41, "bIsLast": True,
                    "pRspInfo": {"ErrorID": 31, "ErrorMsg": "查询过于频繁"}}
    assert api._OrderDict == {}
    (line,) = [x for x in log_text(api).splitlines() if "失败,错误信息" in x]
    head, params = line.split(",参数:")
    # No last-answer part.
    assert head.endswith(" -OnRspQryOrder请求查询委托单失败,错误信息:查询过于频繁,nRequestID:41")
    # No request of that number is on the road: the whole message, as JSON with its texts kept.
    assert params == json.dumps(json.loads(params), ensure_ascii=False)
    assert json.loads(params)["rsp"]["InstrumentID"] == "rb2610"


def test_an_empty_last_answer_is_handled_and_passed_on_as_failed(bt):
    api = bt.api
    note = answer(api, "OnRspQryTrade", [], n=42, reqoper="请求查询成交单")
    assert note["pRspInfo"] == {"ErrorID": 1, "ErrorMsg": "数据为空"}
    text = log_text(api)
    assert " -请求查询成交单失败,数据为空,当前无数据或可能有未知原因错误,参数:{'rsp': None" in text
    assert " -查询成交单成功" in text  # the handler's last-answer work ran


def test_every_record_gets_its_notice_and_a_combination_reply_its_own_last_flag(bt):
    api = bt.api
    orders = [record("CThostFtdcOrderField", FrontID=1, SessionID=2, OrderRef=str(i),
                     OrderStatus="3", InstrumentID="rb2610") for i in range(3)]
    for i, o in enumerate(orders):
        api.to_dict(o, None, 45, i == 2, "OnRspQryOrder", {"reqfunc": "ReqQry"})
    notes = [api._RoadOne.get(timeout=5) for _ in orders]
    assert [(n["nRequestID"], n["bIsLast"]) for n in notes] == [(45, False), (45, False),
                                                                (45, True)]
    api.to_dict(record("CThostFtdcInputCombActionField"),
                info(0, "正确"), 46, True, "OnRspCombActionInsert", {"reqfunc": "ReqComb"})
    assert api._RoadOne.get(timeout=5)["bIsLast"] is True


@pytest.mark.parametrize("callback", ["OnRspQryCombLeg", "OnRspCombActionInsert", "OnRspError",
                                      "OnRspOrderInsert", "OnRspQryBrokerTradingParams"])
def test_answers_without_a_book_of_their_own_get_their_note_only(bt, callback):
    api = bt.api
    before = log_text(api)
    rec = record("CThostFtdcInstrumentField", InstrumentID="zz")
    api.to_dict(rec, info(0, "正确"), 43, True, callback, {"reqfunc": "ReqQry", "reqoper": "x"})
    note = api._RoadOne.get(timeout=5)
    assert note["nRequestID"] == 43
    assert "zz" not in api._ProductPropertyDict and log_text(api) == before


def test_an_item_that_is_no_callback_is_logged_and_the_consumer_goes_on(bt):
    api = bt.api
    api._sendOnRspqueue.put({"not": "a callback"})
    assert wait_for(lambda: "查询响应队列收到非回调消息,已忽略" in log_text(api))
    assert api.sendrsp.is_alive()
    api.to_dict(record("CThostFtdcInstrumentField", InstrumentID="zz"), info(0, "正确"), 44,
                True, "OnRspError", {"reqfunc": "ReqQry", "reqoper": "x"})
    assert api._RoadOne.get(timeout=5)["nRequestID"] == 44


# ---- the login chain

def test_the_login_chain_takes_the_session_ids_and_the_order_reference(bt):
    api = bt.api
    answer(api, "OnRspAuthenticate", [record("CThostFtdcRspAuthenticateField", UserID="u")])
    assert " -身份认证成功" in log_text(api)
    login = record("CThostFtdcRspUserLoginField", FrontID=7, SessionID=9, TradingDay="20260105",
                   MaxOrderRef="        12")
    answer(api, "OnRspUserLogin", [login])
    # The ids as the answer carries them, integers.
    assert (api._FrontID, api._SessionID, api.TradingDay, api._OrderRef) == \
        (7, 9, "20260105", 12)
    # A smaller reference leaves the counter as it is.
    answer(api, "OnRspUserLogin", [record("CThostFtdcRspUserLoginField", FrontID=7,
                                          SessionID=10, MaxOrderRef="3")])
    assert (api._SessionID, api._OrderRef) == (10, 12)
    answer(api, "OnRspQrySettlementInfo", [])
    assert " -查询结算单成功" in log_text(api)


REFUSAL = '''
import sys
sys.path[:0] = {paths!r}
from session_kit import Engine, Run
from callbacks_kit import info
r = Run(Engine([]), {folder!r})
assert r.chans["ans_queue"].get(timeout=5) is True
r.api.to_dict(None, info(3, "不合法的登录"), 1, True, {callback!r},
              {{"reqfunc": "ReqQry", "reqoper": "请求账户登录"}})
import time
time.sleep(5)
print("still running")
'''


@pytest.mark.parametrize("callback", ["OnRspUserLogin", "OnRspAuthenticate"])
def test_a_refused_login_ends_the_process(tmp_path, callback):
    here = os.path.dirname(os.path.abspath(__file__))
    script = REFUSAL.format(paths=[here, os.path.dirname(here)], folder=str(tmp_path),
                            callback=callback)
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(script)], capture_output=True,
                          text=True, timeout=30)
    assert (done.returncode, done.stderr) == (1, ""), done.stdout + done.stderr
    assert "still running" not in done.stdout and "不合法的登录" in done.stdout


# ---- funds

def test_a_funds_answer_completes_the_funds_record_and_pushes_it(bt):
    api = bt.api
    funds = record("CThostFtdcTradingAccountField", Balance=400.0, CurrMargin=100.0,
                   PreBalance=300.0, Deposit=50.0, Withdraw=10.0, CurrencyID="CNY")
    answer(api, "OnRspQryTradingAccount", [funds])
    acc = api._AccountDict
    assert (acc["Balance"], acc["risk_ratio"], acc["static_balance"]) == (400.0, 0.25, 340.0)
    assert acc["float_profit"] == 0.0  # the backtest's own, kept
    assert [e for e in bt.events() if "account" in e] == [{"account": acc, "return": True}]
    assert api._AccountData.to_dicts() == [acc]
    assert bt.chans["ans_queue"].empty()  # logged in since construction: no second ready answer
    # Not the last: merged, nothing pushed.
    api.to_dict(record("CThostFtdcTradingAccountField", Balance=0.0, CurrencyID="CNY"), None,
                44, False, "OnRspQryTradingAccount", {"reqfunc": "ReqQry"})
    answer(api, "OnRspQryTradingAccount", [], n=44)
    assert api._AccountDict["risk_ratio"] == 0.0


def test_every_funds_record_is_merged_a_later_currency_too(bt):
    api = bt.api
    answer(api, "OnRspQryTradingAccount", [
        record("CThostFtdcTradingAccountField", Balance=400.0, CurrencyID="CNY"),
        record("CThostFtdcTradingAccountField", Balance=60.0, CurrencyID="USD")])
    assert (api._AccountDict["CurrencyID"], api._AccountDict["Balance"]) == ("USD", 60.0)


# ---- position details, broker positions, combination details

def detail(instrument, trade_id, open_date="20260105", volume=1, trade_type="0", **kw):
    return record("CThostFtdcInvestorPositionDetailField", InstrumentID=instrument,
                  TradeID=trade_id, OpenDate=open_date, Direction="0", Volume=volume,
                  TradeType=trade_type, OpenPrice=3500.0, ExchangeID="SHFE", **kw)


def test_position_details_are_filed_ordered_and_written(bt):
    api = bt.api
    answer(api, "OnRspQryInvestorPositionDetail",
           [detail("rb2610", "100"), detail("rb2610", "  12"), detail("rb2610", "7", "20260102"),
            detail("rb2610", "100", trade_type="#", volume=2)])
    book = api._PositionDetailDict
    # "#" and "0" file under one key: the later record is merged into the earlier one.
    assert set(book) == {"rb26102026010501000", "rb2610202601050  120", "rb261020260102070"}
    assert book["rb26102026010501000"]["Volume"] == 2
    lines = csv_lines(api, "positiondetail.csv")
    trade_col = lines[0].split(",").index("TradeID")
    assert [x.split(",")[trade_col] for x in lines[1:]] == ["7", "  12", "100"]
    assert " -查询账户持仓明细成功" in log_text(api)
    # The whole position cache, not the answered instrument's alone.
    (pos,) = [e["pos"] for e in bt.events() if "pos" in e]
    assert list(pos) == list(api._Position) and len(pos) > 1


def test_a_detail_of_an_instrument_the_backtest_does_not_know_is_logged_not_fatal(bt):
    api = bt.api
    note = answer(api, "OnRspQryInvestorPositionDetail", [detail("zz9999", "1")])
    assert note["pRspInfo"] is None
    assert "持仓计算失败:zz9999,合约不在合约表中" in log_text(api)
    assert api.sendrsp.is_alive()


def broker_position(instrument, direction, date, use, exch, **kw):
    return record("CThostFtdcInvestorPositionField", InstrumentID=instrument,
                  PosiDirection=direction, PositionDate=date, UseMargin=use,
                  ExchangeMargin=exch, **kw)


def test_broker_positions_give_the_held_instrument_its_margins(bt):
    api = bt.api
    answer(api, "OnRspQryInvestorPosition",
           [broker_position("m2609", "2", "1", 100.0, 90.0),
            broker_position("rb2610", "2", "1", 1000.0, 900.0, HedgeFlag="1"),
            broker_position("rb2610", "2", "2", 500.0, 450.0),
            broker_position("rb2610", "3", "1", 300.0, 270.0),
            broker_position("rb2610", "2", "1", 1100.0, 950.0, HedgeFlag="2")])
    assert len(api._PositionDict) == 4
    assert api._PositionDict["rb261021"]["HedgeFlag"] == "2"
    p = api._Position["rb2610"]
    assert (p["margin_long"], p["margin_short"], p["margin"], p["exch_margin"]) == \
        (1600.0, 300.0, 1900.0, 1670.0)
    assert api._Position["m2609"]["margin"] == 0.0  # only the last answer's instrument
    assert len(csv_lines(api, "positions.csv")) == 5
    assert " -查询账户持仓汇总成功" in log_text(api)


def test_a_last_broker_position_of_a_spread_gets_its_position(bt):
    api = bt.api
    assert "SP rb2610&m2609" not in api._Position
    answer(api, "OnRspQryInvestorPosition",
           [broker_position("SP rb2610&m2609", "2", "1", 100.0, 90.0)])
    assert "SP rb2610&m2609" in api._Position


@pytest.mark.parametrize("callback, name", [
    ("OnRspQryInvestorPositionCombineDetail", "positioncombine.csv"),
    ("OnRspQryOrder", "order.csv"),
])
def test_an_empty_book_writes_no_file(bt, callback, name):
    api = bt.api
    answer(api, callback, [])
    assert not os.path.exists(os.path.join(api._logfile, name))


def test_combination_details_are_kept_ordered_and_written(bt):
    api = bt.api

    def leg(com_trade_id, open_date, leg_id):
        return record("CThostFtdcInvestorPositionCombineDetailField",
                      CombInstrumentID="SP rb2610&m2609", ComTradeID=com_trade_id,
                      OpenDate=open_date, LegID=leg_id, TradeID="5", ExchangeID="SHFE")

    answer(api, "OnRspQryInvestorPositionCombineDetail",
           [leg(" 12", "20260105", 0), leg("3", "20260105", 0), leg("3", "20260105", 1),
            leg("40", "20260102", 0)])
    assert len(api._PositionCombineDetailDict) == 4
    lines = csv_lines(api, "positioncombine.csv")
    col = lines[0].split(",").index("ComTradeID")
    assert [x.split(",")[col] for x in lines[1:]][0] == "40"
    assert [x.split(",")[col] for x in lines[1:]][-1] == " 12"
    assert "OpenDate_num" not in lines[0] and "ComTradeID_num" not in lines[0]


# ---- orders and trades

def trade(trade_id, volume, price, time="09:00:00", **kw):
    return record("CThostFtdcTradeField", ExchangeID="SHFE", OrderSysID="55", TradeID=trade_id,
                  InstrumentID="rb2610", Volume=volume, Price=price, TradeDate="20260105",
                  TradeTime=time, OrderRef="3", Direction="0", OffsetFlag="0", **kw)


def test_orders_and_trades_fill_their_books_with_trades_and_fill_prices(bt):
    api = bt.api
    answer(api, "OnRspQryTrade", [trade("2", 1, 103.0, "09:00:05"), trade("1", 2, 100.0)])
    assert list(api._TradeDict) == ["SHFE_55_2", "SHFE_55_1"]
    # No login answer yet: the session ids are none.
    assert api._TradeDict["SHFE_55_1"]["FrontID_SessionID"] == "None_None"
    lines = csv_lines(api, "trade.csv")
    col = lines[0].split(",").index("TradeID")
    assert [x.split(",")[col] for x in lines[1:]] == ["1", "2"]  # in time order
    order = record("CThostFtdcOrderField", FrontID=1, SessionID=2, OrderRef="3", OrderSysID="55",
                   ExchangeID="SHFE", InstrumentID="rb2610", OrderStatus="0",
                   VolumeTraded=3, VolumeTotalOriginal=3)
    answer(api, "OnRspQryOrder", [order])
    o = api._OrderDict["1_2_3"]
    assert len(o["trades_list"]) == 2 and o["trade_price"] == 101.0
    assert "trades_list" not in csv_lines(api, "order.csv")[0]
    pushed = [e for e in bt.events() if "order" in e or "trade" in e]
    assert [list(e)[0] for e in pushed] == ["trade", "order"]


def test_an_order_without_trades_has_an_empty_trade_list(bt):
    api = bt.api
    order = record("CThostFtdcOrderField", FrontID=1, SessionID=2, OrderRef="9",
                   InstrumentID="rb2610", OrderStatus="5")
    answer(api, "OnRspQryOrder", [order])
    assert api._OrderDict["1_2_9"]["trades_list"] == []


# ---- instruments and their cache file

def instrument(iid, product="rb", **kw):
    fields = dict(InstrumentID=iid, ProductID=product, ExchangeID="SHFE", VolumeMultiple=10,
                  PriceTick=1.0, ProductClass="1", ExpireDate="20261015")
    return record("CThostFtdcInstrumentField", **dict(fields, **kw))


def test_instrument_answers_fill_the_book_write_the_cache_and_tell_the_user(bt):
    api = bt.api
    now = datetime.now()
    answer(api, "OnRspQryInstrument", [instrument("rb2611"), instrument("rb2610", PriceTick=2.0)])
    rec = api._ProductPropertyDict["rb2611"]
    assert "ins_class" not in rec   # a backtest's instruments get no class
    # Whole days from the moment of the answer to 15 October 2026, 00:00.
    assert rec["expire_rest_days"] == (datetime(2026, 10, 15) - now).days
    assert api._ProductPropertyDict["rb2610"]["PriceTick"] == 2.0
    assert api._ProductPropertyDict["rb2610"]["OpenRatioByMoney"] == 0.1  # kept from the engine
    (ids,) = [e["instruments"] for e in bt.events() if "instruments" in e]
    assert ids == set(INSTRUMENTS) | {"rb2611"}
    assert len(csv_lines(api, "ProductProperty.csv")) == 4


@pytest.fixture
def bare(run):
    """run(): a backtest whose engine lists no instrument, so that a settlement confirmation
    loads the instruments from the cache file when it is fresh."""
    def make():
        r = run(Engine([], instruments={}))
        assert r.chans["ans_queue"].get(timeout=5) is True
        r.events()
        return r
    return make


def confirm(api):
    answer(api, "OnRspSettlementInfoConfirm", [record("CThostFtdcSettlementInfoConfirmField")])


def at(text):
    return datetime.strptime(text, "%Y-%m-%d %H:%M:%S").timestamp()


@pytest.mark.parametrize("written, tested, stale", [
    ("2026-01-10 19:30:00", "2026-01-10 21:00:00", True),   # 20:00 passed since
    ("2026-01-10 20:30:00", "2026-01-10 21:00:00", False),
    ("2026-01-09 22:00:00", "2026-01-10 07:00:00", False),
    ("2026-01-09 22:00:00", "2026-01-10 08:00:01", True),   # 08:00 passed since
    ("2026-01-09 10:00:00", "2026-01-10 03:00:00", False),  # today's hours both ahead
    ("2026-01-09 03:00:00", "2026-01-10 03:00:00", True),   # a whole day old
    ("2026-01-10 20:00:00", "2026-01-10 21:00:00", False),  # written at the hour itself
    ("2026-01-10 17:30:00", "2026-01-10 19:00:00", False),  # the live session's 18:00 is not
])
def test_the_backtest_cache_hours(written, tested, stale):
    assert coretest_books.cache_is_stale(at(written), at(tested), night=20, day=8) is stale


def disagreeing_hours(now):
    """A time of today at which a cache file is out of date by the backtest's hours (20:00, 08:00)
    and not by the live session's (18:00, 06:00), or the other way round, and whether the
    backtest reads a file written then; none before 06:00, when no hour of today has passed."""
    today = now.replace(minute=30, second=0, microsecond=0)
    if 8 <= now.hour < 18:
        return today.replace(hour=7), False
    if now.hour >= 20:
        return today.replace(hour=19), False
    if 6 <= now.hour < 8:
        return today.replace(hour=5), True
    if 18 <= now.hour < 20:
        return today.replace(hour=17), True
    return None


def test_the_backtest_reads_its_cache_by_its_own_hours(bare):
    case = disagreeing_hours(datetime.now())
    if case is None:
        pytest.skip("before 06:00 the two sets of hours agree")
    written, loaded = case
    first = bare()
    answer(first.api, "OnRspQryInstrument", [instrument("rb2611")])
    path = os.path.join(first.api._logfile, "ProductProperty.csv")
    os.utime(path, (written.timestamp(), written.timestamp()))
    second = bare()
    confirm(second.api)
    assert ("rb2611" in second.api._ProductPropertyDict) is loaded


@pytest.mark.parametrize("age_hours, loaded", [(0.0, True), (25.0, False)])
def test_a_fresh_cache_file_is_read_at_the_settlement_confirmation(bare, age_hours, loaded):
    first = bare()
    answer(first.api, "OnRspQryInstrument", [instrument("rb2611"), instrument("m2611", "m")])
    path = os.path.join(first.api._logfile, "ProductProperty.csv")
    written = os.path.getmtime(path) - age_hours * 3600
    os.utime(path, (written, written))
    second = bare()  # the same log folder
    confirm(second.api)
    assert sorted(second.api._ProductPropertyDict) == (["m2611", "rb2611"] if loaded else [])
    assert [e["instruments"] for e in second.events() if "instruments" in e] == \
        ([{"m2611", "rb2611"}] if loaded else [])
    assert " -确认结算单成功" in log_text(second.api)


def test_an_unreadable_cache_file_is_logged_and_the_start_up_goes_on(bare):
    r = bare()
    with open(os.path.join(r.api._logfile, "ProductProperty.csv"), "w", encoding="utf-8") as f:
        f.write("InstrumentID,VolumeMultiple\nrb2611,\"unclosed\n")
    confirm(r.api)
    assert "本地读取合约属性失败,重新请求,错误原因:" in log_text(r.api)
    assert r.api.sendrsp.is_alive()


def test_a_confirmation_keeps_the_detail_books_it_cannot_reload(bt):
    api = bt.api
    answer(api, "OnRspQryInvestorPositionDetail", [detail("rb2610", "1")])
    confirm(api)
    assert len(api._PositionDetailDict) == 1


# ---- quote snapshots and rates: answers to requests the query sender has on the road

def snapshot(instrument, **kw):
    return record("CThostFtdcDepthMarketDataField", **dict(
        dict(InstrumentID=instrument, LastPrice=3500.0, Volume=10, Turnover=350000.0,
             UpdateTime="09:00:01"), **kw))


def test_a_snapshot_of_the_request_on_the_road_is_completed_stored_and_handed_back(bt):
    api = bt.api
    sent(send(api, "ReqQryDepthMarketData", InstrumentID="rb2610", wait_return=True), 1)
    api.TradingDay = "20260105"
    api.to_dict(snapshot("rb2610"), None, 1, True, "OnRspQryDepthMarketData",
                {"reqfunc": "ReqQry"})
    assert outcome(api) is True
    q = api._DepthMarketData["rb2610"]
    assert (q["AveragePrice"], q["TradingDay"], q["price_decs"], q["ins_class"]) == \
        (3500.0, "20260105", 1, "FUTURE")
    handed = api._ReturnData.get(timeout=5)
    assert (handed["InstrumentID"], handed["AveragePrice"]) == ("rb2610", 3500.0)


def test_a_snapshot_is_kept_as_sent_becomes_the_quote_and_is_told_to_the_user(bt):
    api = bt.api
    sent(send(api, "ReqQryDepthMarketData", InstrumentID="rb2610", wait_return=True), 1)
    # No volume behind its prices: they are kept as the exchange sent them.
    api.to_dict(snapshot("rb2610", Volume=0, Turnover=0.0, BidPrice1=3499.0), None, 1, True,
                "OnRspQryDepthMarketData", {"reqfunc": "ReqQry"})
    assert outcome(api) is True
    stored, quote = api._DepthMarketData["rb2610"], api._Quote["rb2610"]
    assert (stored["LastPrice"], stored["BidPrice1"]) == (3500.0, 3499.0)
    assert math.isnan(stored["AveragePrice"])
    assert (quote["LastPrice"], quote["UpdateTime"]) == (3500.0, "09:00:01")
    pushed = bt.chans["quote_queue"].get(timeout=5)
    if "backtestfinished" in pushed:  # the empty replay's end comes first
        pushed = bt.chans["quote_queue"].get(timeout=5)
    assert pushed["return"] is True and pushed["quote"]["LastPrice"] == 3500.0


@pytest.mark.parametrize("number", [1, 7])
def test_a_snapshot_that_is_not_the_one_asked_for_never_reaches_the_caller(bt, number):
    """Of the request on the road, but for another instrument; or of another request."""
    api = bt.api
    sent(send(api, "ReqQryDepthMarketData", InstrumentID="rb2610", wait_return=True), 1)
    api.to_dict(snapshot("rb2610" if number != 1 else "m2609"), None, number, True,
                "OnRspQryDepthMarketData", {"reqfunc": "ReqQry"})
    if number != 1:  # the sender passed it over and waits on for its own
        api.to_dict(snapshot("m2609"), None, 1, True, "OnRspQryDepthMarketData",
                    {"reqfunc": "ReqQry"})
    assert outcome(api) is None
    assert api._DepthMarketData == {} and api._ReturnData.empty()


MARGIN = dict(LongMarginRatioByMoney=0.1, ShortMarginRatioByMoney=0.12,
              LongMarginRatioByVolume=0.0, ShortMarginRatioByVolume=0.0)


def test_rates_are_merged_by_instrument_or_by_product(run):
    instruments = {iid: dict(INSTRUMENTS["rb2610"], InstrumentID=iid, ProductID="rb")
                   for iid in ("rb2610", "rb2611", "rb2701")}
    r = run(Engine([], instruments=dict(instruments, m2609=INSTRUMENTS["m2609"])))
    api = r.api
    rate = record("CThostFtdcInstrumentMarginRateField", InstrumentID="rb", **MARGIN)
    answer(api, "OnRspQryInstrumentMarginRate", [rate])
    book = api._ProductPropertyDict
    assert all(book[i]["ShortMarginRatioByMoney"] == 0.12 for i in instruments)
    assert "ShortMarginRatioByMoney" not in book["m2609"]
    one = record("CThostFtdcInstrumentMarginRateField", InstrumentID="rb2611",
                 **dict(MARGIN, ShortMarginRatioByMoney=0.2))
    answer(api, "OnRspQryInstrumentMarginRate", [one])
    book = api._ProductPropertyDict
    assert [book[i]["ShortMarginRatioByMoney"] for i in instruments] == [0.12, 0.2, 0.12]
    comm = record("CThostFtdcOptionInstrCommRateField", InstrumentID="rb2611",
                  OpenRatioByMoney=0.5, StrikeRatioByVolume=2.0)
    answer(api, "OnRspQryOptionInstrCommRate", [comm])
    book = api._ProductPropertyDict
    assert (book["rb2611"]["OpenRatioByMoney"], book["rb2611"]["StrikeRatioByVolume"]) == \
        (0.5, 2.0)
    assert api._ReturnData.empty()  # nobody asked for these


def test_a_rate_result_goes_only_to_the_caller_of_the_answered_request(bt):
    """A late answer of a finished request asks for no result, whatever the request on the road
    asks for: its caller gets its own rates."""
    api = bt.api

    def rate(short):
        return record("CThostFtdcInstrumentMarginRateField", InstrumentID="rb2610",
                      **dict(MARGIN, ShortMarginRatioByMoney=short))

    sent(send(api, "ReqQryInstrumentMarginRate", InstrumentID="rb2610", wait_return=True,
         no_back=True), 1)
    api.to_dict(rate(0.12), None, 1, True, "OnRspQryInstrumentMarginRate", {"reqfunc": "ReqQry"})
    assert outcome(api) is True and api._ReturnData.empty()
    sent(send(api, "ReqQryInstrumentMarginRate", InstrumentID="rb2610", wait_return=True), 2)
    api.to_dict(rate(0.3), None, 1, True, "OnRspQryInstrumentMarginRate", {"reqfunc": "ReqQry"})
    api.to_dict(rate(0.2), None, 2, True, "OnRspQryInstrumentMarginRate", {"reqfunc": "ReqQry"})
    assert outcome(api) is True
    assert api._ReturnData.get(timeout=5) == dict(MARGIN, ShortMarginRatioByMoney=0.2)
    assert api._ReturnData.empty()
    # Both answers were merged into the instrument record, the later one last.
    assert api._ProductPropertyDict["rb2610"]["ShortMarginRatioByMoney"] == 0.2


def test_an_empty_rate_answer_is_a_failure_with_no_result(bt):
    api = bt.api
    sent(send(api, "ReqQryInstrumentCommissionRate", InstrumentID="rb2610", wait_return=True), 1)
    api.to_dict(None, None, 1, True, "OnRspQryInstrumentCommissionRate", {"reqfunc": "ReqQry"})
    assert outcome(api) is None
    assert api._ReturnData.empty()
    assert not math.isnan(api._ProductPropertyDict["rb2610"]["OpenRatioByMoney"])
