"""The order book a reconnection reloads: a fill that comes while the reload's answer is on its way
stands, and an order the session sent that the reload does not bring back is named."""

import pytest

from held_account import ORDER, PRICE, exchange, start  # noqa: F401
from live_session import USER, log_text, shortened, wait_for
from test_cancel_during_reload import BID, BOUND, reconnected_before_the_reload

STALE = "的回报早于委托单簿所载"
NOT_RELOADED = "重连后未载回:交易所的委托单中没有它,已移出委托单簿"


@pytest.fixture(autouse=True)
def quick_requests(short_settings):
    """No request limit in the way of the start-ups and the orders."""
    yield from shortened({"flow_control_window": 0.01})


def exchange_order(exchange, oid):
    ref = oid.split("_")[-1]
    o = next(o for o in exchange.orders(USER) if o.OrderRef == ref)
    return o.OrderStatus, o.VolumeTraded


def order_events(api, oid, seen):
    """Adds to `seen` the (status, traded volume) of each `order` event of oid on rtn_queue since;
    the last one."""
    chan = api._Notify["rtn_queue"]
    while not chan.empty():
        event = chan.get()
        if oid in event.get("order", {}):
            seen.append((event["order"][oid]["OrderStatus"], event["order"][oid]["VolumeTraded"]))
    return seen[-1] if seen else None


@pytest.mark.parametrize("offered, after", [
    (2, ("0", 2)),  # filled in full
    (1, ("1", 1)),  # part filled, the rest still working
])
def test_a_fill_while_the_reload_is_answered_stands_after_the_load(start, exchange, offered, after):
    api = start()
    oid = reconnected_before_the_reload(api, exchange, order=dict(BID, Volume=2))
    # The query has reached the exchange once its send has returned.
    assert wait_for(lambda: log_text(api).count(" -查询委托单:发送成功") == 2, timeout=BOUND)
    # The exchange took the order query before this fill: its held answer shows the order resting.
    exchange.publish(dict(InstrumentID="rb2601", ExchangeID="SHFE", LastPrice=PRICE - 10,
                          BidPrice1=PRICE - 11, BidVolume1=50, AskPrice1=PRICE - 10,
                          AskVolume1=offered, Volume=300, UpdateTime="09:31:00",
                          PreSettlementPrice=PRICE - 20, LowerLimitPrice=PRICE * 0.9,
                          UpperLimitPrice=PRICE * 1.1))
    assert wait_for(lambda: exchange_order(exchange, oid) == after, timeout=BOUND)
    exchange.release_answers("ReqQryOrder")

    def settled():
        o = api._OrderDict.get(oid, {})
        return (o.get("OrderStatus"), o.get("VolumeTraded")) == after or STALE in log_text(api)

    assert wait_for(settled, timeout=BOUND)
    assert wait_for(lambda: len(api._TradeDict) == 1, timeout=BOUND)
    o = api._OrderDict[oid]
    assert (o["OrderStatus"], o["VolumeTraded"]) == after
    assert STALE not in log_text(api)
    # The user's last word of the order agrees with the exchange.
    seen = []
    assert wait_for(lambda: order_events(api, oid, seen) == after, timeout=BOUND), seen


def test_an_order_told_placed_that_the_reload_does_not_bring_back_is_named(start, exchange):
    api = start()
    assert wait_for(lambda: "rb2601" in api._Quote, timeout=BOUND)
    (resting,) = api.insert_order(dict(BID))
    assert wait_for(lambda: api._OrderDict[resting]["OrderSysID"].strip(), timeout=BOUND)
    # The exchange refuses the next order, and the refusal is lost with the connection.
    exchange.reject_next_order()
    exchange.withhold_answer("ReqOrderInsert")
    (lost,) = api.insert_order(dict(BID))
    assert api._OrderDict[lost]["OrderStatus"] == "a"
    exchange.drop_connections(0x1001, True)
    assert wait_for(lambda: log_text(api).count("初始化完成") == 2, timeout=BOUND)
    text = log_text(api)
    assert f" -委托单{lost}{NOT_RELOADED},合约rb2601,最后状态:a,成交数量:0" in text
    assert text.count(NOT_RELOADED) == 1
    assert lost not in api._OrderDict and resting in api._OrderDict
