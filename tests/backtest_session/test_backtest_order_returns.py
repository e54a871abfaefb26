"""The backtest's order-return consumer, run on a thread of the test's and fed recorded returns
through the router: the live order-return processing over the backtest's order book, with the
refused cancels kept and the insert or cancel on the query sender's road answered."""

import os

import pytest

from callbacks_kit import (events, info, log_text, outcome, record, send, sent,
                           start_order_returns, wait_for)
from session_kit import Engine


@pytest.fixture
def bt(run):
    r = run(Engine([]))
    assert r.chans["ans_queue"].get(timeout=5) is True
    r.events()
    worker = start_order_returns(r.api)
    yield r
    r.api._OnRtnOrderqueue.put("exception")
    worker.join(5)
    assert not worker.is_alive()


def order_return(status="3", traded=0, ref="3", **kw):
    return record("CThostFtdcOrderField", FrontID=1, SessionID=2, OrderRef=ref,
                  InstrumentID="rb2610", ExchangeID="SHFE", OrderSysID="55", OrderStatus=status,
                  VolumeTotalOriginal=2, VolumeTraded=traded, **kw)


def post(api, rsp, callback="OnRtnOrder", rsp_info=None):
    api.to_dict(rsp, rsp_info, None, None, callback)


def handled(api):
    """Waits until everything posted so far is handled: a marker return behind it is booked."""
    marker = order_return(ref="marker")
    post(api, marker)
    assert wait_for(lambda: "1_2_marker" in api._OrderDict)


def test_order_returns_keep_the_order_book_and_are_pushed_and_saved(bt):
    api = bt.api
    post(api, order_return("3", StatusMsg="未成交"))
    assert wait_for(lambda: "1_2_3" in api._OrderDict)
    post(api, order_return("0", traded=2, StatusMsg="全部成交"))
    handled(api)
    o = api._OrderDict["1_2_3"]
    assert (o["OrderStatus"], o["StatusMsg"], o["order_id"]) == ("0", "全部成交", "1_2_3")
    assert o["trades_list"] == []  # the trade book holds none of its fills
    pushed = events(bt, "order")
    assert [list(p) for p in pushed][:2] == [["1_2_3"], ["1_2_3"]]
    assert [p["1_2_3"]["OrderStatus"] for p in pushed[:2]] == ["3", "0"]
    path = os.path.join(api._logfile, "order.csv")
    assert wait_for(lambda: os.path.exists(path) and "全部成交" in open(path, encoding="utf-8").read())


def test_a_later_return_keeps_what_the_book_added(bt):
    api = bt.api
    trade = record("CThostFtdcTradeField", ExchangeID="SHFE", OrderSysID="55", TradeID="9",
                   InstrumentID="rb2610", Volume=2, Price=3500.0, OrderRef="3",
                   TradeDate="20260105", TradeTime="09:00:00")
    api.to_dict(trade, None, 900, True, "OnRspQryTrade", {"reqfunc": "ReqQry"})
    api._RoadOne.get(timeout=5)
    post(api, order_return("0", traded=2))
    handled(api)
    o = api._OrderDict["1_2_3"]
    assert [t["TradeID"] for t in o["trades_list"]] == ["9"] and o["trade_price"] == 3500.0


def test_refusals_are_logged_and_a_refused_cancel_is_kept(bt):
    api = bt.api
    refused_insert = record("CThostFtdcInputOrderField", InstrumentID="rb2610", OrderRef="4")
    post(api, refused_insert, "OnErrRtnOrderInsert", info(22, "报单字段有误"))
    action = record("CThostFtdcOrderActionField", FrontID=1, SessionID=2, OrderRef="3",
                    InstrumentID="rb2610", ActionFlag="0")
    post(api, action, "OnErrRtnOrderAction", info(26, "报单已全成交"))
    post(api, None, "OnRtnOrder")
    post(api, record("CThostFtdcInstrumentStatusField", InstrumentID="rb2610"),
         "OnRtnInstrumentStatus")
    handled(api)
    text = log_text(api)
    assert " -OnErrRtnOrderInsert报单失败,错误信息:报单字段有误,委托单信息:{" in text
    assert " -OnErrRtnOrderAction撤单失败,错误信息:报单已全成交,委托单信息:{" in text
    kept = api._CancelOrderDict
    assert list(kept) == ["1_2_3"] and kept["1_2_3"]["ActionFlag"] == "0"
    assert list(api._OrderDict) == ["1_2_marker"]
    # The marker is booked before its event is pushed: wait for the event itself.
    pushed = []
    assert wait_for(lambda: pushed.extend(events(bt, "order")) or pushed)
    assert [list(p) for p in pushed] == [["1_2_marker"]]


@pytest.mark.parametrize("reqfunc", ["OrderInsert", "OrderAction"])
def test_the_first_return_of_the_order_on_the_road_answers_its_request(bt, reqfunc):
    api = bt.api
    sent(send(api, "ReqOrderInsert" if reqfunc == "OrderInsert" else "ReqOrderAction",
         label="下单", wait_return=True, reqfunc=reqfunc, order_id="1_2_3"), 1)
    post(api, order_return("3", ref="8"))  # another order: no answer
    post(api, order_return("3"))
    post(api, order_return("0", traded=2))
    handled(api)
    assert outcome(api) is True
    (answer,) = [api._ReturnData.get(timeout=5)]
    assert list(answer) == ["1_2_3"] and answer["1_2_3"]["OrderStatus"] == "3"
    assert api._ReturnData.empty() and api._BackSuccFail.empty()


def test_returns_of_orders_nobody_asked_for_answer_nothing(bt):
    """The backtest's fills number requests that nobody registers: a return finds no request to
    answer, and no missing one to fail on."""
    api = bt.api
    post(api, order_return("0", traded=2))
    handled(api)
    assert api._ReturnData.empty() and api._RoadOne.empty()
    assert "回报处理出错" not in log_text(api)
