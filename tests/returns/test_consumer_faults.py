"""The order-return consumer facing returns it cannot place: each is logged and passed over, and
the returns behind it are still handled; returns taken while logged out keep their order, and a
return older than what the book holds changes nothing."""

import pytest

from velmora.libs import thosttraderapi as td

from live_session import log_text, wait_for


def order(status, ref="5", **kw):
    return td.CThostFtdcOrderField(FrontID=9, SessionID=9, OrderRef=ref, InstrumentID="rb2601",
                                   ExchangeID="SHFE", OrderStatus=status, Direction="0",
                                   CombOffsetFlag="0", VolumeTotalOriginal=1, **kw)


def test_a_refusal_of_an_unknown_request_is_logged_and_the_next_return_still_booked(start):
    api = start()
    info = td.CThostFtdcRspInfoField(ErrorID=31, ErrorMsg="CTP:资金不足")
    api.OnRspOrderInsert(td.CThostFtdcInputOrderField(InstrumentID="rb2601"), info, 4242, True)
    api.OnRtnOrder(order("3"))
    assert wait_for(lambda: "9_9_5" in api._OrderDict)
    assert "nRequestID:4242,未找到该请求,回报未处理" in log_text(api)
    assert list(api._OrderDict) == ["9_9_5"]


def test_returns_taken_while_logged_out_wait_in_order_and_the_stop_item_ends_the_consumer(start):
    api = start()
    api._is_login = False
    api.OnRtnOrder(order("3"))
    api.OnRtnOrder(order("5"))
    assert wait_for(lambda: api._OnRtnOrderqueue.empty())
    assert "9_9_5" not in api._OrderDict
    api._is_login = True
    assert wait_for(lambda: api._OrderDict.get("9_9_5", {}).get("OrderStatus") == "5")
    api._is_login = False
    api._OnRtnOrderqueue.put("exception")
    assert api.sendOnRtnOrder.join(2.0)


def test_a_combination_return_of_unknown_strategy_changes_nothing_and_says_why(start):
    api = start()
    details = dict(api._PositionDetailDict)
    api.OnRtnCombAction(td.CThostFtdcCombActionField(
        InstrumentID="XYZ m2601&m2605", ExchangeID="DCE", ActionStatus="b", CombDirection="0",
        Direction="0", Volume=1, FrontID=9, SessionID=9, StatusMsg="已执行"))
    assert wait_for(lambda: "监测到外部申请组合,合约:XYZ m2601&m2605" in log_text(api))
    assert " -申请组合回报未记账," in log_text(api)
    assert api._PositionDetailDict == details and api._PositionCombineDetailDict == {}


def applied(api, ref):
    """Waits until the consumer has taken every return posted before: a return of another order
    behind them is in the book."""
    api.OnRtnOrder(order("3", ref=ref))
    assert wait_for(lambda: f"9_9_{ref}" in api._OrderDict)


def test_returns_taken_while_logged_out_do_not_undo_the_order_query_of_the_new_start_up(start):
    api = start()
    api.OnRtnOrder(order("3"))
    assert wait_for(lambda: api._OrderDict.get("9_9_5", {}).get("OrderStatus") == "3")
    # The front drops while the order fills: its part fill waits for the next login, and the
    # start-up's order query loads the order as the exchange holds it by then.
    api._is_login = False
    api.OnRtnOrder(order("1", VolumeTraded=1, VolumeTotal=2))
    api.OnRspQryOrder(order("0", VolumeTraded=3, VolumeTotal=0), None,
                      901, True)
    assert wait_for(lambda: api._OrderDict["9_9_5"]["OrderStatus"] == "0")
    api._is_login = True
    applied(api, "6")
    held = api._OrderDict["9_9_5"]
    assert (held["OrderStatus"], held["VolumeTraded"]) == ("0", 3)
    assert "委托单9_9_5的回报早于委托单簿所载,未更新,状态:1,成交数量:1" in log_text(api)


@pytest.mark.parametrize("first, then, kept", [
    (("0", 3), ("1", 2), ("0", 3)),   # a finished order does not work again
    (("5", 0), ("3", 0), ("5", 0)),
    (("1", 2), ("1", 1), ("1", 2)),   # its traded volume does not go down
    (("3", 0), ("1", 1), ("1", 1)),   # later returns move it on
    (("1", 1), ("0", 3), ("0", 3)),
    (("3", 0), ("5", 0), ("5", 0)),
    (("3", 0), ("a", 0), ("3", 0)),   # an acknowledged order is not unacknowledged again
])
@pytest.mark.parametrize("through", ["return", "order query"])
def test_an_order_only_moves_on(start, first, then, kept, through):
    api = start()
    api.OnRtnOrder(order(first[0], VolumeTraded=first[1]))
    assert wait_for(lambda: api._OrderDict.get("9_9_5", {}).get("OrderStatus") == first[0])
    late = order(then[0], VolumeTraded=then[1])
    if through == "return":
        api.OnRtnOrder(late)
        applied(api, "6")
    else:
        api.OnRspQryOrder(late, None, 902, True)
        assert wait_for(lambda: api._sendOnRspqueue.empty())
        api.OnRspQryOrder(order("3", ref="6"), None, 903, True)
        assert wait_for(lambda: "9_9_6" in api._OrderDict)
    held = api._OrderDict["9_9_5"]
    assert (held["OrderStatus"], held["VolumeTraded"]) == kept


def settled(api):
    """Waits until the answer consumer has taken everything posted to it: a marker answer
    behind them is in the book."""
    marker = td.CThostFtdcCombLegField(CombInstrumentID=f"#settle{len(log_text(api))}")
    api.OnRspQryCombLeg(marker, None, 0, False)
    return wait_for(lambda: marker.CombInstrumentID in api._CombInstrumentIDs)


GOOD_TRADE = td.CThostFtdcTradeField(
    ExchangeID="SHFE", OrderSysID="1", TradeID="3", InstrumentID="rb2601", TradeDate="20261212",
    TradeTime="09:00:00", Volume=1, Price=3500.0)


# What each answer leaves in the log: a trade whose date does not read is not filed (filed, it
# would fail every later trade answer's sort); a three-leg spread order is filed without a fill
# price; a combination id without "&" cannot be handled and is passed over.
@pytest.mark.parametrize("callback, records, line", [
    ("OnRspQryTrade", [td.CThostFtdcTradeField(
        ExchangeID="SHFE", OrderSysID="1", TradeID="2", InstrumentID="rb2601",
        TradeDate="2026-12-12", TradeTime="09:00:00", Volume=1, Price=3500.0)],
     " -成交单SHFE_1_2的成交日期或时间无法读取,未记入:2026-12-12 09:00:00"),
    ("OnRspQryOrder", [td.CThostFtdcOrderField(
        FrontID=9, SessionID=9, OrderRef="8", InstrumentID="SP a2601&b2601&c2601",
        ExchangeID="DCE", OrderSysID="  9", OrderStatus="0", Direction="0", CombOffsetFlag="0",
        VolumeTotalOriginal=1, VolumeTraded=1)], " -查询委托单成功"),
    ("OnRspQryInvestorPositionCombineDetail", [td.CThostFtdcInvestorPositionCombineDetailField(
        ComTradeID="1", TradeID="2", InstrumentID="rb2601", CombInstrumentID="SP rb2601",
        ExchangeID="SHFE", OpenDate="20261212", Direction="0", LegID=0, TotalAmt=1)],
     " -OnRspQryInvestorPositionCombineDetail处理出错,已跳过:"),
])
def test_an_answer_that_cannot_be_handled_is_logged_and_the_next_is_still_handled(
        start, callback, records, line):
    api = start()
    for i, rec in enumerate(records):
        getattr(api, callback)(rec, None, 777, i == len(records) - 1)
    assert settled(api)   # the consumer is still taking answers
    assert line in log_text(api)
    api.OnRspQryTrade(GOOD_TRADE, None, 778, True)
    assert wait_for(lambda: "SHFE_1_3" in api._TradeDict)
    assert wait_for(lambda: log_text(api).count(" -查询成交单成功") >= 1)
