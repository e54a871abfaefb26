"""The order-return consumer facing returns it cannot place: each is logged and passed over, and
the returns behind it are still handled; returns taken while logged out keep their order."""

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
